#!/bin/sh
# The Debian package cpack makes from this build: its control fields, and what
# it installs, unpacked into a scratch root and used from there: lxconfig
# starts and names its LXCONFIG.COM, man finds the manual page; then the root
# is removed.  (CI also installs the package for real with apt-get.)
#   package_test.sh build-dir version lxconfig [LXCONFIG.COM]
set -u
build=$1 version=$2 built_lxconfig=$3 com=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, then a command that must succeed
  what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
has_line() { printf '%s\n' "$1" | grep -qxF -- "$2"; }
has_text() { printf '%s\n' "$1" | grep -qF -- "$2"; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  echo "FAIL: cpack"
  cat "$work/cpack.log"
  exit 1
fi
deb=$work/out/lxconfig_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  echo "FAIL: cpack made no $deb"
  ls -l "$work/out"
  exit 1
fi
dpkg-deb --info "$deb"
check "the package is named lxconfig" test "$(dpkg-deb --field "$deb" Package)" = lxconfig
check "its version is $version" test "$(dpkg-deb --field "$deb" Version)" = "$version"
depends=$(dpkg-deb --field "$deb" Depends)
# The C++ runtime is a dependency only where lxconfig is linked against it.
libraries=libc6
if readelf -d "$built_lxconfig" | grep -q 'NEEDED.*libstdc++'; then
  libraries="$libraries libstdc++6"
fi
for library in $libraries; do
  check "the shared-library scan made it depend on $library ($depends)" \
    has_text "$depends" "$library (>="
done
check "it has a description" has_text "$(dpkg-deb --field "$deb" Description)" "Leximor(tm)"

root=$work/root
dpkg -x "$deb" "$root"
echo "--- contents:"
dpkg-deb --contents "$deb"
check "lxconfig --version from the package" \
  has_line "$("$root/usr/bin/lxconfig" --version)" "lxconfig $version"
man_file=$(MANPATH="$root/usr/share/man" man -w lxconfig 2>&1)
check "man -w lxconfig finds the package's page ($man_file)" \
  test "$man_file" = "$root/usr/share/man/man1/lxconfig.1"
if [ -n "$com" ]; then
  check "LXCONFIG.COM is installed as built" cmp "$com" "$root/usr/share/lxconfig/LXCONFIG.COM"
  check "lxconfig --help names the installed LXCONFIG.COM" \
    has_line "$("$root/usr/bin/lxconfig" --help)" \
    "LXCONFIG.COM, the same program for DOS: $root/usr/share/lxconfig/LXCONFIG.COM"
  check "in the build tree, lxconfig --help names the built LXCONFIG.COM" \
    has_line "$("$built_lxconfig" --help)" "LXCONFIG.COM, the same program for DOS: $com"
fi
rm -rf "$root"
check "the scratch root is removed" test ! -e "$root"
[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
