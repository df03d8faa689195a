#!/bin/sh
# Compiles each header of the program alone, as the only include of a file:
# each must bring what it uses.  `core` takes the headers of the core (app,
# toolkit, keyboard, screen and pc/pc.h) with the flags of the 16-bit DOS
# build, so that they need nothing a freestanding real-mode program lacks;
# `hosts` takes every other header below SRC (the emulated PC and the hosts
# that run the core on it) with the host's compiler, but the Windows host's,
# which `windows` takes with the Windows build's compiler.
#
#   check_headers.sh SRC core|hosts|windows COMPILER FLAG...
set -eu
src=$(cd "$1" && pwd)
set_name=$2
shift 2

core_headers() {
  ls "$src"/pc/pc.h "$src"/screen/*.h "$src"/keyboard/*.h "$src"/toolkit/*.h "$src"/app/*.h \
    2>/dev/null
}
case $set_name in
core) headers=$(core_headers) ;;
# The DOS build's own stand-ins for system headers are no headers of the program.
hosts) headers=$(find "$src" -name '*.h' ! -path "$src/pc/dos/include/*" ! -path "$src/windows/*" |
  sort | grep -vxF "$(core_headers)") ;;
windows) headers=$(find "$src/windows" -name '*.h' | sort) ;;
*)
  echo "usage: check_headers.sh SRC core|hosts|windows COMPILER FLAG..." >&2
  exit 2
  ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The compiler may leave files beside its input (-fcallgraph-info).
cd "$work"

count=0
failed=0
for header in $headers; do
  name=${header#"$src"/}
  printf '#include "%s"\n' "$name" >alone.cpp
  count=$((count + 1))
  if ! "$@" -fsyntax-only alone.cpp >log 2>&1; then
    echo "$name does not compile alone:"
    cat log
    failed=$((failed + 1))
  fi
done

if [ $count -eq 0 ]; then
  echo "no $set_name headers under $src"
  exit 1
fi
if [ $failed -ne 0 ]; then
  echo "$failed of $count $set_name headers do not compile alone"
  exit 1
fi
echo "each of $count $set_name headers compiles alone"
