#!/bin/sh
# What `cmake --install` puts in place, installed into a scratch root and used
# from there: lxconfig starts, man finds its page, the completions are there,
# and the program, its help and its manual page agree on whether LXCONFIG.COM
# was built and where it lies; then the root is removed.
#   install_test.sh build-dir prefix [LXCONFIG.COM]
set -u
build=$1 prefix=$2 com=${3:-}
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

root=$work/root
if ! DESTDIR=$root cmake --install "$build" >"$work/install.log" 2>&1; then
  echo "FAIL: cmake --install"
  cat "$work/install.log"
  exit 1
fi
installed=$root$prefix
lxconfig=$installed/bin/lxconfig
check "lxconfig --version from the installed program" \
  has_text "$("$lxconfig" --version)" "lxconfig "
man_file=$(MANPATH="$installed/share/man" man -w lxconfig 2>&1)
check "man -w lxconfig finds the installed page ($man_file)" \
  test "$man_file" = "$installed/share/man/man1/lxconfig.1"
page=$(MANPATH="$installed/share/man" MANWIDTH=200 man lxconfig 2>/dev/null)
check "the bash completion is installed" test -f "$installed/share/bash-completion/completions/lxconfig"
check "the zsh completion is installed" test -f "$installed/share/zsh/vendor-completions/_lxconfig"
help=$("$lxconfig" --help)
if [ -n "$com" ]; then
  check "LXCONFIG.COM is installed as built" cmp "$com" "$installed/share/lxconfig/LXCONFIG.COM"
  check "lxconfig --help names the installed LXCONFIG.COM" \
    has_line "$help" "  $installed/share/lxconfig/LXCONFIG.COM"
  check "the manual page names LXCONFIG.COM where the prefix puts it" \
    has_text "$page" "$prefix/share/lxconfig/LXCONFIG.COM"
else
  check "no LXCONFIG.COM is installed" test ! -e "$installed/share/lxconfig/LXCONFIG.COM"
  check "lxconfig --help says it is not there" has_text "$help" "is not installed beside this lxconfig"
  check "the manual page does not name it" eval '! has_text "$page" "/share/lxconfig/LXCONFIG.COM"'
fi
rm -rf "$root"
check "the scratch root is removed" test ! -e "$root"
[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
