#!/bin/sh
# The save of LXCONFIG.COM under DOSBox's DOS, no display needed: the keys
# are put into the BIOS keyboard buffer (INT 16h 05h) by a small program run
# first, so nothing is typed or looked at.
#  - DOS 3.20 (no commit service): the close commits, the save works.
#  - A read-only LEXIMOR.CFG on a FAT floppy image: the save-error notice,
#    return code 1, the file, its attribute and the directory as they were.
#  - Folders of the program's names on a floppy image (LEXIMOR.CFG itself;
#    LEXIMOR.$$$ and LEXIMOR.$01, with a read-only LEXIMOR.$02): nothing is
#    created beside them, fsck.fat finds the disk clean.
# Exit status: 0 passed, 1 failed, 77 a tool missing.
set -eu
com=$1
# Debian keeps mkfs.fat in /usr/sbin, which is on root's PATH only.
PATH=$PATH:/usr/sbin:/sbin
for tool in dosbox mkfs.fat fsck.fat mcopy mattrib mdir mmd; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$com" "$work/c/LXCONFIG.COM"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# KEYS.COM: stores each BIOS keystroke word given (scan code, character) in
# the type-ahead buffer, then ends.
keys_program() {
  out=$1; shift
  : >"$out"
  for word in "$@"; do
    low=$(printf '%s' "$word" | cut -c3-4); high=$(printf '%s' "$word" | cut -c1-2)
    # mov ah, 05h; mov cx, word; int 16h
    printf "\\264\\005\\271\\$(printf '%03o' 0x$low)\\$(printf '%03o' 0x$high)\\315\\026" >>"$out"
  done
  printf '\315\040' >>"$out"  # int 20h
}
ESC=011B DOWN=5000 ENTER=1C0D SPACE=3920

# Runs the batch lines given on standard input in DOSBox with C: and A:.
dosbox_batch() {
  {
    printf '[sdl]\nusescancodes=false\n[mixer]\nnosound=true\n[dos]\nkeyboardlayout=none\n'
    printf '[autoexec]\nmount c "%s"\n' "$work/c"
    [ -e "$work/floppy.img" ] && printf 'imgmount a "%s" -t floppy\n' "$work/floppy.img"
    cat
    printf 'exit\n'
  } >"$work/dosbox.conf"
  # A program that waits for a key it will never get is ended by the limit.
  HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 30 dosbox -conf "$work/dosbox.conf" -exit >"$work/dosbox.log" 2>&1 || true
}
# The return code as the batch saw it: DOSBox's shell makes the file of a
# redirection before it tests ERRORLEVEL, so only its contents count.
result() {
  case $({ tr -d '\r ' <"$work/c/RC.TXT"; } 2>/dev/null || true) in
    1) echo 1 ;;
    *) echo 0 ;;
  esac
}

# A fresh, empty 360 KB floppy image.
new_floppy() {
  rm -f "$work/floppy.img"
  mkfs.fat -C -F 12 "$work/floppy.img" 360 >/dev/null
}
# Types the BIOS keystroke words given into LXCONFIG run on the floppy (A:);
# its return code then comes from result.
run_on_floppy() {
  rm -f "$work/c/RC.TXT"
  keys_program "$work/c/KEYS.COM" "$@"
  dosbox_batch <<'BATCH'
a:
C:\KEYS
C:\LXCONFIG
IF ERRORLEVEL 1 ECHO 1 > C:\RC.TXT
BATCH
}
clean_disk() {
  fsck.fat -n "$work/floppy.img" >"$work/fsck.log" 2>&1 || fail "$1: fsck.fat: $(cat "$work/fsck.log")"
}

# ---- DOS 3.20: the first run declines the dialog and saves the defaults
keys_program "$work/c/FIRST.COM" $ESC $DOWN $DOWN $DOWN $DOWN $DOWN $ENTER
dosbox_batch <<'BATCH'
c:
ver set 3 20
FIRST
LXCONFIG
IF ERRORLEVEL 1 ECHO 1 > RC.TXT
BATCH
[ "$(result)" = 0 ] || fail "DOS 3.20: the save failed"
size=$(stat -c %s "$work/c/LEXIMOR.CFG" 2>/dev/null || echo none)
checksum=$(od -An -tx1 -j250 -N2 "$work/c/LEXIMOR.CFG" 2>/dev/null | tr -d ' ')
[ "$size" = 252 ] && [ "$checksum" = 6b1d ] ||
  fail "DOS 3.20: LEXIMOR.CFG is $size bytes, checksum $checksum, not the defaults"
[ ! -e "$work/c/LEXIMOR.\$\$\$" ] || fail "DOS 3.20: the temporary file is left"
[ $failures -eq 0 ] && echo "DOS 3.20: saved without the commit service"

# ---- a read-only LEXIMOR.CFG on a floppy
if [ -e "$work/c/LEXIMOR.CFG" ]; then
  cp "$work/c/LEXIMOR.CFG" "$work/old.cfg"
  new_floppy
  mcopy -i "$work/floppy.img" "$work/old.cfg" ::LEXIMOR.CFG
  mattrib -i "$work/floppy.img" +r ::LEXIMOR.CFG
  run_on_floppy $DOWN $DOWN $DOWN $DOWN $DOWN $ENTER $SPACE
  [ "$(result)" = 1 ] || fail "read-only: the save was not refused"
  mcopy -n -i "$work/floppy.img" ::LEXIMOR.CFG "$work/after.cfg" 2>/dev/null || true
  cmp -s "$work/old.cfg" "$work/after.cfg" || fail "read-only: LEXIMOR.CFG changed or gone"
  mattrib -i "$work/floppy.img" ::LEXIMOR.CFG | cut -c1-10 | grep -q R ||
    fail "read-only: the attribute is gone: $(mattrib -i "$work/floppy.img" ::LEXIMOR.CFG)"
  listing=$(mdir -b -i "$work/floppy.img" ::)
  [ "$listing" = "::/LEXIMOR.CFG" ] || fail "read-only: the floppy holds $listing"
  [ $failures -eq 0 ] && echo "read-only LEXIMOR.CFG: refused with return code 1, untouched"
fi
# ---- folders of the program's names on a floppy
new_floppy
mmd -i "$work/floppy.img" ::LEXIMOR.CFG
run_on_floppy $ENTER $SPACE
[ "$(result)" = 1 ] || fail "folder LEXIMOR.CFG: Enter did not end in the creation error"
clean_disk "folder LEXIMOR.CFG"
listing=$(mdir -b -i "$work/floppy.img" ::)
[ "$listing" = "::/LEXIMOR.CFG/" ] || fail "folder LEXIMOR.CFG: the floppy holds $listing"
[ $failures -eq 0 ] && echo "a folder named LEXIMOR.CFG: not created over, disk clean"

if [ -e "$work/c/LEXIMOR.CFG" ]; then
  new_floppy
  mcopy -i "$work/floppy.img" "$work/c/LEXIMOR.CFG" ::LEXIMOR.CFG
  mmd -i "$work/floppy.img" '::LEXIMOR.$$$' '::LEXIMOR.$01'
  mcopy -i "$work/floppy.img" "$work/c/LEXIMOR.CFG" '::LEXIMOR.$02'
  mattrib -i "$work/floppy.img" +r '::LEXIMOR.$02'
  run_on_floppy $DOWN $DOWN $DOWN $DOWN $DOWN $ENTER $SPACE
  [ "$(result)" = 0 ] || fail "temporary names held: the save failed"
  clean_disk "temporary names held"
  mcopy -n -i "$work/floppy.img" ::LEXIMOR.CFG "$work/after.cfg" 2>/dev/null || true
  cmp -s "$work/c/LEXIMOR.CFG" "$work/after.cfg" || fail "temporary names held: LEXIMOR.CFG is not the save"
  listing=$(mdir -b -i "$work/floppy.img" :: | tr '\n' ' ')
  [ "$listing" = '::/LEXIMOR.CFG ::/LEXIMOR.$$$/ ::/LEXIMOR.$01/ ::/LEXIMOR.$02 ' ] ||
    fail "temporary names held: the floppy holds $listing"
  [ $failures -eq 0 ] && echo "folders at LEXIMOR.\$\$\$ and \$01, a read-only \$02: saved under \$03, disk clean"
fi
[ $failures -eq 0 ] || cat "$work/dosbox.log"
[ $failures -eq 0 ]
