"""The completion for bash and zsh, as a user meets it: an interactive shell
in a pseudo-terminal, a partial command line typed, Tab pressed, and the line
the shell makes of it.

  completion_test.py completions-folder lxconfig
"""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time

completions, lxconfig = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
folder = os.path.dirname(os.path.abspath(lxconfig))
failures = 0

# The start of a command line, what Tab must make of it (also on the second
# Tab, which lists what is ambiguous).
CASES = [
    ("lxconfig --vers", "lxconfig --version "),
    ("lxconfig --get primary.p", "lxconfig --get primary.phrase-capture "),
    ("lxconfig --set alternate.opt", "lxconfig --set alternate.options-menu="),
    ("lxconfig --set word-processor=Micro", "lxconfig --set word-processor=Microsoft\\ Word "),
    ("lxconfig --set color-style=B", "lxconfig --set color-style=B:\\ black\\ on\\ white "),
    ("lxconfig --show --set primary.word-definition=LShift-pad",
     "lxconfig --show --set primary.word-definition=LShift-pad-5 "),
    ("lxconfig --values word-", "lxconfig --values word-processor "),
    ("lxconfig --get directory primary.o", "lxconfig --get directory primary.options-menu "),
    ("lxconfig --unset alternate.w", "lxconfig --unset alternate.word-definition "),
    ("lxconfig --set --dry-r", "lxconfig --set --dry-run "),
]

SHELLS = {
    "bash": (["bash", "--norc", "--noprofile", "-i"],
             "PS1='READY> '; . /usr/share/bash-completion/bash_completion; "
             ". {completions}/lxconfig.bash; PATH={folder}:$PATH"),
    "zsh": (["zsh", "-f", "-i"],
            "PS1='READY> '; fpath=({completions} $fpath); autoload -Uz compinit; "
            "compinit -u -D; path=({folder} $path)"),
}


def read_until(fd, wanted, seconds=20):
    """What the shell sends, up to and with `wanted`, or all of it at the deadline."""
    got = b""
    deadline = time.monotonic() + seconds
    while wanted.encode() not in got:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return got.decode(errors="replace")


def complete(shell, line, wanted):
    argv, setup = SHELLS[shell]
    with tempfile.TemporaryDirectory(prefix="lxconfig-completion-") as home:
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(home)
            os.execvpe(argv[0], argv, {"PATH": "/usr/bin:/bin", "HOME": home, "TERM": "dumb",
                                       "LANG": "C.UTF-8"})
        try:
            os.write(fd, (setup.format(completions=completions, folder=folder) + "\n").encode())
            read_until(fd, "READY> ")
            read_until(fd, "READY> ")  # the prompt after the setup line
            os.write(fd, (line + "\t").encode())
            return read_until(fd, wanted)
        finally:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            os.close(fd)


# The setting names each completion carries are the program's own.
help_text = subprocess.run([lxconfig, "--help"], capture_output=True, text=True, check=True).stdout
names = help_text.split("Settings (case does not matter):\n")[1].split("\n\n")[0].split()
for name, pattern in (("lxconfig.bash", r'_lxconfig_settings="([^"]*)"'),
                      ("_lxconfig", r"_lxconfig_settings=\(([^)]*)\)")):
    with open(os.path.join(completions, name)) as script:
        carried = re.search(pattern, script.read()).group(1).split()
    if carried == names:
        print(f"ok: {name} completes the settings the program has")
    else:
        print(f"FAIL: {name} completes {carried}, the program has {names}")
        failures += 1

for shell in SHELLS:
    for line, wanted in CASES:
        seen = complete(shell, line, wanted)
        if wanted in seen:
            print(f"ok: {shell}: {line!r} + Tab gives {wanted!r}")
        else:
            print(f"FAIL: {shell}: {line!r} + Tab should give {wanted!r}; the shell showed:\n{seen!r}")
            failures += 1

sys.exit(1 if failures else 0)
