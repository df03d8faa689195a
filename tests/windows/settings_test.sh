#!/bin/sh
# The settings commands of lxconfig.exe (under wine) held to the Linux
# program's: for each command, run by both on copies of the same folder, the
# same standard output, standard error and exit code, and the same
# LEXIMOR.CFG after.  Paths in messages are compared with Windows' \ read
# as /.
#
#   settings_test.sh WINE LXCONFIG_EXE LINUX_LXCONFIG WORK
set -u
wine=$1 windows=$2 linux=$3 work=$4
rm -rf "$work"
mkdir -p "$work/linux/data dir" "$work/windows/data dir"
failures=0
cases=0

# check NAME ARGUMENT...: one command in both folders, the results compared.
check() {
  name=$1
  shift
  cases=$((cases + 1))
  (cd "$work/linux" && "$linux" "$@" >../linux.out 2>../linux.err </dev/null)
  linux_code=$?
  (cd "$work/windows" && "$wine" "$windows" "$@" >../windows.out 2>../windows.err </dev/null)
  windows_code=$?
  sed -i 's|\\|/|g' "$work/windows.err"
  problem=
  [ "$linux_code" = "$windows_code" ] || problem="exit code $windows_code, Linux $linux_code"
  cmp -s "$work/linux.out" "$work/windows.out" || problem="$problem; standard output differs"
  cmp -s "$work/linux.err" "$work/windows.err" || problem="$problem; standard error differs"
  for file in LEXIMOR.CFG "data dir/LEXIMOR.CFG"; do
    if [ -e "$work/linux/$file" ] || [ -e "$work/windows/$file" ]; then
      cmp -s "$work/linux/$file" "$work/windows/$file" || problem="$problem; $file differs"
    fi
  done
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "FAILED $name (lxconfig $*): $problem"
    for stream in out err; do
      diff "$work/linux.$stream" "$work/windows.$stream" | head -20
    done
  else
    echo "ok $name: exit code $linux_code, $(wc -c <"$work/linux.out") bytes of output"
  fi
}

check "missing file" --show
check "missing file, check" --check
check "set without a file" --set color-style=B
check "set, creating the file" --set --create color-style=B primary.word-definition=Alt-X \
  word-processor=3 'directory=C:\LEX'
check "show" --show
check "show as JSON" --show --json
check "get" --get primary.word-definition
check "get, name in capitals" --get DIRECTORY
check "check a sound file" --check
check "values" --values word-processor
check "a value refused" --set primary.word-definition=Alt
check "an unknown setting" --get colour
check "an unknown option" --bogus
check "version" --version
check "set in a folder with a blank" -C "data dir" --set --create alternate.options-menu=Ctrl-F1
check "show in a folder with a blank" --directory="data dir" --show
check "no such folder" -C "no dir" --show
# A file whose checksum no longer holds.
printf 'X' | dd of="$work/linux/LEXIMOR.CFG" bs=1 seek=10 conv=notrunc 2>/dev/null
printf 'X' | dd of="$work/windows/LEXIMOR.CFG" bs=1 seek=10 conv=notrunc 2>/dev/null
check "check an invalid file" --check
check "show an invalid file" --show
check "set over an invalid file" --set --create color-style=C

# (A wine that cannot run the program at all ends with 0 and says nothing:
# every case would differ from the Linux program's output.)
echo "$cases cases, $failures failed"
[ "$failures" -eq 0 ] && [ "$cases" -gt 0 ]
