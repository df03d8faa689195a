#!/bin/sh
# The writers' lock between two processes: while another holds it,
# lxconfig.exe --set waits as long as --wait says, then ends with 1 naming
# it, and the file is as it was; let go, the same command saves.
#
#   lock_test.sh WINE LOCK_HOLDER LXCONFIG_EXE WORK
set -eu
wine=$1 holder=$2 windows=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$wine" "$windows" --set --create color-style=A >/dev/null
cp LEXIMOR.CFG before.cfg
"$wine" "$holder" . &
holder_pid=$!
# The holder says when it has the lock; nothing is timed but the wait itself.
tries=0
until [ -f held ]; do
  tries=$((tries + 1))
  [ $tries -lt 3000 ] || { echo "the holder never took the lock"; exit 1; }
  sleep 0.01
done
code=0
"$wine" "$windows" --set --wait=1 color-style=B >out 2>err || code=$?
touch release
wait $holder_pid
cat err
[ $code -eq 1 ] || { echo "held elsewhere: exit code $code, not 1"; exit 1; }
grep -q "LEXIMOR.CFG: another program holds it" err || { echo "the message does not say why"; exit 1; }
cmp -s LEXIMOR.CFG before.cfg || { echo "the file changed while another held it"; exit 1; }
"$wine" "$windows" --set color-style=B
cmp -s LEXIMOR.CFG before.cfg && { echo "let go, the save did not come"; exit 1; }
"$wine" "$windows" --get color-style | grep -q '^B:' || { echo "the saved style is not B"; exit 1; }
echo "lock_test: the lock held by another process kept --set out, and let go, let it in"
