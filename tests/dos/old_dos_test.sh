#!/bin/sh
# LXCONFIG.COM on a DOS older than 3.0 (DOSBox told so with VER SET): one
# plain line, return code 1, nothing drawn that waits, no file made.
# DOSBox needs no display here: nothing is typed or looked at.
# Exit status: 0 passed, 1 failed, 77 DOSBox missing.
set -eu
com=$1
command -v dosbox >/dev/null || { echo "dosbox missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$com" "$work/c/LXCONFIG.COM"
status=0
for version in "2 11" "2 0"; do
  rm -f "$work/c/OUT.TXT" "$work/c/RC.TXT"
  cat >"$work/dosbox.conf" <<CONF
[sdl]
usescancodes=false
[mixer]
nosound=true
[dos]
keyboardlayout=none
[autoexec]
mount c "$work/c"
c:
ver set $version
LXCONFIG > OUT.TXT
IF ERRORLEVEL 1 ECHO failed > RC.TXT
exit
CONF
  # A program that did not refuse would wait for keys: the time limit ends it.
  HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 30 dosbox -conf "$work/dosbox.conf" -exit >"$work/dosbox.log" 2>&1 || true
  out=$({ tr -d '\r' <"$work/c/OUT.TXT"; } 2>/dev/null || true)
  rc=$({ tr -d '\r ' <"$work/c/RC.TXT"; } 2>/dev/null || true)
  if [ "$out" != "LXCONFIG needs DOS 3.0 or later." ] || [ "$rc" != "failed" ] ||
     [ -e "$work/c/LEXIMOR.CFG" ]; then
    echo "DOS $version: output '$out', errorlevel test '$rc'"; ls "$work/c"
    cat "$work/dosbox.log"
    status=1
  else
    echo "DOS $version: refused with return code 1"
  fi
done
exit $status
