#!/usr/bin/env python3
"""Runs a command in a pseudo-terminal of its own between it and this
terminal, and logs everything the command writes, for terminal emulators that
keep no log of what they get.

Usage: pty_logger.py LOG COMMAND...

Bytes pass unchanged both ways, the window size follows this terminal's, and
when this terminal goes away (a hangup, the end of its input) the command's
terminal is closed too, so that the command sees the hangup as it would.
Ends with the command's own code.
"""
import fcntl
import os
import pty
import select
import signal
import sys
import termios
import tty


def copy_size(master):
    size = fcntl.ioctl(sys.stdin.fileno(), termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)


def read_some(fd):
    """What has come in, or b"" once the other side is gone (EOF, or EIO from a terminal)."""
    try:
        return os.read(fd, 65536)
    except OSError:
        return b""


def main():
    log_path, command = sys.argv[1], sys.argv[2:]
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    ours = sys.stdin.fileno()
    copy_size(master)
    signal.signal(signal.SIGWINCH, lambda *_: copy_size(master))
    # The window's close is seen as the end of input below, not as a signal.
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    tty.setraw(ours)
    with open(log_path, "wb", buffering=0) as log:
        while True:
            try:
                ready = select.select([ours, master], [], [])[0]
            except InterruptedError:
                continue
            if master in ready:
                data = read_some(master)
                if not data:
                    break  # the command and all it started have let go of their terminal
                log.write(data)
                os.write(sys.stdout.fileno(), data)
            if ours in ready:
                data = read_some(ours)
                if not data:
                    break  # this terminal went away
                os.write(master, data)
    os.close(master)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) % 256


if __name__ == "__main__":
    sys.exit(main())
