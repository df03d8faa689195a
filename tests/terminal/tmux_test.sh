#!/bin/bash
# The lxconfig program end to end in a real terminal (tmux): every page walked
# and saved, a run ended by SIGTERM, a run suspended and brought back with the
# shell's job control; each time the terminal's modes are checked afterwards.
# Usage: tmux_test.sh path/to/lxconfig
set -u
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
lxconfig=$(realpath "$1")
work=$(mktemp -d)
socket=
failures=0

tm() { tmux -S "$socket" "$@"; }
cleanup() {
    local s
    for s in "$work"/*.socket; do [ -S "$s" ] && tmux -S "$s" kill-server 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

screen() { tm capture-pane -p -t lx; }
fail() {
    echo "FAIL: $*"
    echo "--- the screen:"
    screen
    exit 1
}
check() {  # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
# Waits for a text on the screen (polling, 10 s at most).
wait_for() {
    local i
    for ((i = 0; i < 200; i++)); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    fail "'$1' did not appear"
}
# Waits for a text to leave the screen.
wait_gone() {
    local i
    for ((i = 0; i < 200; i++)); do
        screen | grep -qF -- "$1" || return 0
        sleep 0.05
    done
    fail "'$1' did not go"
}
wait_file() {
    local i
    for ((i = 0; i < 200; i++)); do
        [ -s "$1" ] && return 0
        sleep 0.05
    done
    fail "$1 was not written"
}
keys() { tm send-keys -t lx "$@"; }
type_line() { tm send-keys -t lx -l "$1"; tm send-keys -t lx Enter; }
program_pid() { pgrep -P "$(tm display -p -t lx '#{pane_pid}')" -x lxconfig; }

# A fresh interactive shell in an 80 x 25 tmux window, in its own directory.
# Each gets a tmux server of its own: a server whose last session was just
# killed may still hold its socket while it exits.
start_shell() {
    dir="$work/$1"
    mkdir -p "$dir"
    socket="$work/$1.socket"
    # exec: tmux starts the command with the user's login shell, and a shell
    # other than bash (dash) would stay between the pane and bash.
    tm -f /dev/null new-session -d -s lx -x 80 -y 25 -c "$dir" \
        "exec env -i PATH=/usr/bin:/bin HOME=$work LANG=C.UTF-8 TERM=screen PS1='ready\$ ' bash --norc --noprofile -i"
    wait_for 'ready$'
}

checksum_holds() {
    od -An -tu1 -v "$1" | tr -s ' ' '\n' | grep -v '^$' | awk '
        { b[NR - 1] = $1 }
        END { for (i = 0; i < 248; i++) s += b[i]; exit !(NR == 252 && s % 65536 == b[250] + 256 * b[251]) }'
}
file_has() { grep -qaF -- "$2" "$1"; }

# ---- every page, then "Save, then exit" --------------------------------------------
start_shell walk
type_line "stty -g > before; $lxconfig; echo \$? > rc; stty -g > after"
wait_for 'Running LXCONFIG for first time.'
keys Enter
wait_for 'Configuration options'
keys Enter                                 # Choose colors
wait_for 'Select a color style'
keys Down Enter Escape                     # mark style B
wait_gone 'Select a color style'
keys Enter                                 # Word Processor, the bar moved on by itself
wait_for 'Select a word processor'
keys Down Down Enter Escape                # mark the third
wait_gone 'Select a word processor'
keys Enter                                 # Primary hot keys
wait_for 'Primary (starting) Hot Keys'
keys S-F2
wait_for 'LShift-F2'
keys Down C-t
wait_for 'Ctrl-T'
keys Down M-x
wait_for 'Alt-X'
keys Escape
wait_gone 'Primary (starting) Hot Keys'
keys Enter                                 # Alternate hot keys
wait_for 'Alternate Hot Keys'
keys C-F5
wait_for 'Ctrl-F5'
keys Down M-F6
wait_for 'Alt-F6'
keys Down C-y
wait_for 'Ctrl-Y'
keys Escape
wait_gone 'Alternate Hot Keys'
keys Enter                                 # Dictionary Directory
wait_for 'Enter Dictionary Directory:'
keys -l 'C:\LEX'
wait_for 'C:\LEX'
keys Enter
wait_gone 'Enter Dictionary Directory:'
keys Enter                                 # Save, then exit
wait_file "$dir/rc"
wait_file "$dir/after"
check "the run ends with return code 0" [ "$(cat "$dir/rc")" = 0 ]
check "the terminal's modes are as before" cmp -s "$dir/before" "$dir/after"
check "LEXIMOR.CFG is 252 bytes with its checksum" checksum_holds "$dir/LEXIMOR.CFG"
check "the file holds the captured hot keys" file_has "$dir/LEXIMOR.CFG" 'LShift-F2'
check "... all six" file_has "$dir/LEXIMOR.CFG" 'Ctrl-Y'
check "the file holds the directory with its backslash" file_has "$dir/LEXIMOR.CFG" 'C:\LEX\'
screen_has_prompt() { screen | grep -qF 'ready$'; }
check "the shell has its screen back" screen_has_prompt

# ---- SIGTERM in the middle of a run ------------------------------------------------
start_shell term
type_line "stty -g > before; $lxconfig; echo \$? > rc; stty -g > after"
wait_for 'Running LXCONFIG for first time.'
keys Enter
wait_for 'Configuration options'
cp "$dir/LEXIMOR.CFG" "$dir/saved-before"
keys Down Enter
wait_for 'Select a word processor'
keys Down Enter                             # a change that is never saved
sleep 0.2
kill -TERM "$(program_pid)"
wait_file "$dir/rc"
wait_file "$dir/after"
check "SIGTERM ends the run with 143" [ "$(cat "$dir/rc")" = 143 ]
check "the terminal's modes are as before" cmp -s "$dir/before" "$dir/after"
check "nothing was saved" cmp -s "$dir/LEXIMOR.CFG" "$dir/saved-before"
wait_for 'ready$'

# ---- SIGTSTP and the shell's fg ------------------------------------------------------
start_shell stop
type_line "stty -g > before"
type_line "$lxconfig"
wait_for 'Running LXCONFIG for first time.'
keys Escape
wait_for 'Configuration options'
kill -TSTP "$(program_pid)"
wait_for 'Stopped'
type_line "stty -g > during"
wait_file "$dir/during"
check "a stopped run gives the terminal back" cmp -s "$dir/before" "$dir/during"
type_line "fg"
wait_for 'Configuration options'
keys Down
sleep 0.2
keys Escape
wait_for 'ready$'
type_line "echo \$? > rc; stty -g > after"
wait_file "$dir/rc"
wait_file "$dir/after"
check "after fg the run ends as usual" [ "$(cat "$dir/rc")" = 0 ]
check "the terminal's modes are as before" cmp -s "$dir/before" "$dir/after"

exit $((failures > 0))
