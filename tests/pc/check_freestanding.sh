#!/bin/sh
# Proves that the program's core needs nothing from a hosted library: every
# symbol its objects leave undefined must be a machine function (pc::), one
# of the four memory primitives a freestanding compiler may call on its own,
# or defined by another object of the core.  With --sanitizer the calls that
# the sanitizers' instrumentation adds are allowed too.
#
#   check_freestanding.sh [--sanitizer] object...
set -eu

sanitizer=no
if [ "${1:-}" = "--sanitizer" ]; then
  sanitizer=yes
  shift
fi

if [ $# -eq 0 ]; then
  echo "no objects in the core: nothing to check"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nm --defined-only --format=posix "$@" | awk 'NF >= 2 && $1 !~ /:$/ { print $1 }' |
  sort -u >"$work/defined"
nm --undefined-only --format=posix "$@" | awk 'NF >= 2 && $1 !~ /:$/ { print $1 }' |
  sort -u >"$work/undefined"
comm -23 "$work/undefined" "$work/defined" >"$work/outside"

status=0
while read -r symbol; do
  case "$symbol" in
    memcpy | memset | memmove | memcmp) continue ;;
    __asan_* | __ubsan_* | __sanitizer_*)
      [ "$sanitizer" = yes ] && continue ;;
  esac
  demangled=$(printf '%s\n' "$symbol" | c++filt)
  case "$demangled" in
    pc::*) continue ;;
  esac
  echo "the core needs $demangled ($symbol)"
  status=1
done <"$work/outside"

if [ $status -eq 0 ]; then
  echo "$# objects, every outside symbol is the machine's or a memory primitive"
fi
exit $status
