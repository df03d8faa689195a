#!/bin/sh
# Compiles each header of the program's core (app, toolkit, keyboard, screen
# and pc/pc.h) alone, as the only include of a file, with the flags of the
# 16-bit DOS build: each must bring what it uses and need nothing a
# freestanding real-mode program lacks.
#
#   check_headers.sh SRC COMPILER FLAG...
set -eu
src=$(cd "$1" && pwd)
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The compiler may leave files beside its input (-fcallgraph-info).
cd "$work"

count=0
failed=0
for header in "$src"/pc/pc.h "$src"/screen/*.h "$src"/keyboard/*.h "$src"/toolkit/*.h "$src"/app/*.h; do
  [ -e "$header" ] || continue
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
  echo "no core headers under $src"
  exit 1
fi
if [ $failed -ne 0 ]; then
  echo "$failed of $count core headers do not compile alone"
  exit 1
fi
echo "each of $count core headers compiles alone for the 16-bit target"
