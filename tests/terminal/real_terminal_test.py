#!/usr/bin/env python3
"""lxconfig end to end in a real terminal emulator under an X server of its own.

Usage: real_terminal_test.py KIND LXCONFIG LOG_SCREEN
KIND: xterm (as it comes), xterm_meta (with Meta sends Escape), kitty (with
its keyboard protocol), urxvt or mlterm (as they come).  LOG_SCREEN turns the
terminal's log of what the program sent into the screen it shows; urxvt and
mlterm keep no such log, so there the program runs under pty_logger.py, which
logs it.

Keys go in through xdotool as a user types them.  Every page is walked and the
hot-key pages get the combinations that tell terminals apart; the saved
LEXIMOR.CFG must hold what that terminal can deliver.  Screenshots of the main
menu and the colour page are sampled at cell centres for the colours of the
terminal's palette.  A second run is ended by closing the window: return code
129, the file untouched.  Every wait is for a sign (the screen in the
terminal's log, a file), never a sleep alone.  Ends 77 (skipped) only where
the terminal cannot start here.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
KIND, LXCONFIG, LOG_SCREEN = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
COLUMNS, ROWS = 80, 25
# The terminals of the rxvt kind: their own palettes (not sampled here), and
# keys of their own, so that their walk differs.
RXVT_KIND = KIND in ("urxvt", "mlterm")
PTY_LOGGER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pty_logger.py")
PROGRAM = {"kitty": "kitty", "urxvt": "urxvt", "mlterm": "mlterm"}.get(KIND, "xterm")

DIALOG = "Running LXCONFIG for first time."
MENU = "Configuration options"

# The 16 colours each terminal uses by default (its own palette, numbered as
# terminals number them), and the exact colours of the PC's adapters, which
# kitty shows because it asks for them (COLORTERM=truecolor).
XTERM_PALETTE = [
    (0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
    (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
PC_PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]


def end_process(process):
    """Asks a process to end, and makes it end if it will not within 10 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def wait_until(predicate, what, timeout_s=20.0):
    deadline = time.monotonic() + timeout_s
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(what)
        time.sleep(0.05)


class XServer:
    """An Xvfb of its own; -displayfd tells the display it took."""

    def __init__(self):
        read_end, write_end = os.pipe()
        # -noreset: by default the server resets when its last client leaves
        # and refuses connections meanwhile; a terminal starting just after
        # xdotool's last call then ended with "Can't open display".
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1280x800x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise Skip("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        # xdotool types a key that is not on the keymap through a keycode it
        # maps for the moment and maps back at once; a terminal that reads the
        # event after that, as a busy one may, finds nothing there and sends
        # nothing.  Each such key the runs type gets a free keycode of its own.
        keymap = subprocess.run(["xmodmap", "-display", self.display, "-pke"], capture_output=True,
                                text=True, check=True, timeout=30).stdout
        free = [line.split()[1] for line in keymap.splitlines() if len(line.split()) == 3]
        for keysym in KEYSYMS_OFF_THE_KEYMAP:
            subprocess.run(["xmodmap", "-display", self.display, "-e",
                            f"keycode {free.pop()} = {keysym}"], check=True, timeout=30)

    def stop(self):
        end_process(self.process)


class Terminal:
    """One terminal window running lxconfig in `directory`, its output logged."""

    def __init__(self, x, kind, directory):
        self.kind = kind
        self.directory = directory
        self.log = os.path.join(directory, "..", f"terminal-{time.monotonic_ns()}.log")
        self.rc = os.path.join(directory, "..", "rc")
        if os.path.exists(self.rc):
            os.remove(self.rc)
        # The shell stays when the window goes, to write down the return code.
        script = 'trap "" HUP; "$0"; echo $? > ../rc'
        home = os.path.join(directory, "..", "home")
        os.makedirs(home, exist_ok=True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "LANG": "C.UTF-8", "DISPLAY": x.display, "XDG_CONFIG_HOME": home,
               "KITTY_CONFIG_DIRECTORY": home}
        logged = [sys.executable, PTY_LOGGER, self.log, "sh", "-c", script, LXCONFIG]
        if kind == "kitty":
            command = ["kitty", "--dump-bytes", self.log, "-o", "remember_window_size=no",
                       "-o", "initial_window_width=80c", "-o", "initial_window_height=25c",
                       "sh", "-c", script, LXCONFIG]
        elif kind == "urxvt":
            command = ["urxvt", "-geometry", f"{COLUMNS}x{ROWS}", "-e", *logged]
        elif kind == "mlterm":
            command = ["mlterm", "--geometry", f"{COLUMNS}x{ROWS}", "-e", *logged]
        else:
            command = ["xterm", "-geometry", f"{COLUMNS}x{ROWS}", "-l", "-lf", self.log]
            if kind == "xterm_meta":
                command += ["-xrm", "XTerm*metaSendsEscape: true"]
            command += ["-e", "sh", "-c", script, LXCONFIG]
        self.errors = os.path.join(directory, "..", "terminal-errors")
        with open(self.errors, "w") as errors:
            self.process = subprocess.Popen(command, cwd=directory, env=env,
                                            stdout=subprocess.DEVNULL, stderr=errors)
        self.env = env

        def window():
            if self.process.poll() is not None:
                raise Skip(f"{kind} ended before it opened a window (code "
                           f"{self.process.returncode}): {open(self.errors).read()}")
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                    str(self.process.pid)],
                                   env=env, capture_output=True, text=True, timeout=30)
            return found.stdout.split()[0] if found.stdout.split() else None
        try:
            self.window = wait_until(window, f"{kind} opened no window", 60)
        except (Skip, Failure):
            self.close()
            raise
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("mousemove", "--window", self.window, "20", "20")

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True, timeout=30)

    def keys(self, *names):
        for name in names:
            self.xdotool("key", name)

    def right_shift_with(self, function_key):
        # By key code (62 right Shift, 67 F1 on Xvfb's keymap): the key name
        # Shift_R presses both Shift keys there.
        self.xdotool("keydown", "62", "key", str(66 + function_key), "keyup", "62")

    def screen(self):
        """The text rows and the background of every cell, as the log shows them."""
        if not os.path.exists(self.log):
            return [""] * ROWS, [["-"] * COLUMNS] * ROWS
        lines = subprocess.run([LOG_SCREEN, self.log], capture_output=True, text=True,
                               check=True).stdout.split("\n")
        return lines[:ROWS], [line.split(" ") for line in lines[ROWS:2 * ROWS]]

    def text(self):
        return "\n".join(self.screen()[0])

    def wait_for(self, text, timeout_s=20.0):
        try:
            wait_until(lambda: text in self.text(), f"'{text}' did not appear", timeout_s)
        except Failure:
            print(self.text())
            raise

    def wait_gone(self, text):
        wait_until(lambda: text not in self.text(), f"'{text}' did not go")

    def bells(self):
        """The bells the program has sent."""
        if not os.path.exists(self.log):
            return 0
        return open(self.log, "rb").read().count(b"\a")

    def wait_rc(self):
        wait_until(lambda: os.path.exists(self.rc) and open(self.rc).read().strip(),
                   "the run did not end")
        return int(open(self.rc).read())

    def screenshot(self):
        """The window's pixels: width, height and a function giving (r, g, b)."""
        shot = os.path.join(self.directory, "..", "shot.ppm")
        subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:" + shot], env=self.env,
                       check=True, timeout=60)
        data = open(shot, "rb").read()
        os.remove(shot)
        fields = data.split(maxsplit=4)
        assert fields[0] == b"P6" and fields[3] == b"255", "a PPM of 8-bit samples"
        width, height, pixels = int(fields[1]), int(fields[2]), fields[4]

        def at(x, y):
            i = (y * width + x) * 3
            return tuple(pixels[i:i + 3])
        return width, height, at

    def close(self):
        end_process(self.process)


failures = []


def check(what, ok, detail=""):
    print(("ok: " if ok else "FAIL: ") + what + (f" ({detail})" if detail and not ok else ""))
    if not ok:
        failures.append(what)


# ---- the colours on the screen ---------------------------------------------------------

def ansi_number(pc_color):
    """The terminal's number of a PC colour: the PC numbers blue 1, terminals red 1."""
    return ((pc_color & 1) << 2) | (pc_color & 2) | ((pc_color & 4) >> 2) | (pc_color & 8)


def color_of(token):
    if token.startswith("#"):
        return tuple(int(token[i:i + 2], 16) for i in (1, 3, 5))
    if token == "-":
        return None
    return XTERM_PALETTE[int(token)] if KIND != "kitty" else None


def color_mismatches(terminal, known_cells):
    """What a screenshot shows wrong: the known cells, then every blank cell
    whose centre is not its background; and how many blank cells were seen."""
    rows, backgrounds = terminal.screen()
    width, height, pixel = terminal.screenshot()
    border = 2 if KIND != "kitty" else 0  # xterm's internal border; kitty has no padding
    cell_width = (width - 2 * border) // COLUMNS
    cell_height = (height - 2 * border) // ROWS

    def centre(row, column):
        return pixel(border + column * cell_width + cell_width // 2,
                     border + row * cell_height + cell_height // 2)

    known_wrong = []
    for row, column, pc_color in known_cells:
        wanted = PC_PALETTE[pc_color] if KIND == "kitty" else XTERM_PALETTE[ansi_number(pc_color)]
        if centre(row, column) != wanted:
            known_wrong.append((row, column, centre(row, column), wanted))
    blank_wrong = []
    blanks = 0
    for row in range(ROWS):
        for column in range(COLUMNS):
            wanted = color_of(backgrounds[row][column])
            if rows[row][column] != " " or wanted is None:
                continue
            blanks += 1
            if centre(row, column) != wanted:
                blank_wrong.append((row, column, centre(row, column), wanted))
    return known_wrong, blank_wrong, blanks


def check_colors(terminal, where, known_cells):
    """Every blank cell shows its background at its centre; `known_cells` (row,
    column, PC colour) are the backgrounds the PC's screen has there.  The
    terminal paints a little after it has logged what it got, so the picture
    is taken again until it is right or the time is up."""
    result = None

    def right():
        nonlocal result
        result = color_mismatches(terminal, known_cells)
        return not result[0] and not result[1]
    try:
        wait_until(right, "", 10)
    except Failure:
        pass
    known_wrong, blank_wrong, blanks = result
    check(f"{where}: the cells of known colours show them", not known_wrong, str(known_wrong))
    check(f"{where}: {blanks} blank cells show their background",
          blanks > 100 and not blank_wrong, f"{len(blank_wrong)} wrong, first {blank_wrong[:3]}")


# ---- the file ----------------------------------------------------------------------------

def default_image():
    image = bytearray(252)
    image[0:2] = (1).to_bytes(2, "little")
    image[2:33] = b"Config file for Definitions.\r\n\x1a"
    image[34] = 12
    image[36:41] = b"Other"
    names = [b"Alt-D", b"Alt-W", b"Alt-M", b"Ctrl-D", b"Ctrl-B", b"Ctrl-A"]
    for i, name in enumerate(names):
        field = 148 + 14 * i
        image[field] = 12
        image[field + 1:field + 13] = name.ljust(12)
    image[232:250] = bytes([8, 0x20, 0, 8, 0x11, 0, 8, 0x32, 0, 4, 0x20, 4, 4, 0x30, 2, 4, 0x1E, 1])
    return image


def capture(image, slot, names, record):
    """Names captured one after the other into `slot`: each is written with its
    NUL over what the field held, as the pages write them."""
    field = 148 + 14 * slot + 1
    for name in names:
        text = name.encode() + b"\0"
        image[field:field + len(text)] = text
    image[232 + 3 * slot:235 + 3 * slot] = bytes(record)


# The keys typed on each hot-key page, each with the name it gets (None: no
# keystroke on the PC, so nothing moves); an accepted key moves on to the
# next line, after the third to the first.  Each line's record is that of the
# last name written there.
RECORDS = {"Alt-X": (8, 0x2D, 0), "LShift-F1": (2, 0x54, 0), "RShift-F1": (1, 0x54, 0),
           "Alt-F10": (8, 0x71, 0), "Ctrl-F1": (4, 0x5E, 0),
           "Ctrl-Space": (4, 0x39, 0x20), "LShift-F3": (2, 0x56, 0), "Ctrl-F10": (4, 0x67, 0)}
if KIND == "urxvt":
    # rxvt's own Ctrl and Shift forms; its Shift-F1 is F11, so Shift-F3 stands in.
    PRIMARY_KEYS = [("alt+x", "Alt-X"), ("ctrl+F1", "Ctrl-F1"), ("shift+F3", "LShift-F3"),
                    ("alt+F10", "Alt-F10")]
elif KIND == "mlterm":
    # mlterm keeps Ctrl-F1 and Shift-F1 for itself.
    PRIMARY_KEYS = [("alt+x", "Alt-X"), ("ctrl+F10", "Ctrl-F10"), ("shift+F3", "LShift-F3"),
                    ("alt+F10", "Alt-F10")]
else:
    PRIMARY_KEYS = [("alt+x", "Alt-X"), ("ctrl+1", None), ("ctrl+2", "Ctrl-2"),
                    ("ctrl+F1", "Ctrl-F1"), ("shift+F1", "LShift-F1"), ("alt+F10", "Alt-F10")]
# The right Shift with a function key: only the kitty protocol tells it from the left one.
RIGHT_SHIFT_KEY = 3 if RXVT_KIND else 1
RIGHT_SHIFT_NAME = ("RShift-F1" if KIND == "kitty"
                    else "LShift-F3" if RXVT_KIND else "LShift-F1")
ALTERNATE_NAMES = ["Ctrl-Space", RIGHT_SHIFT_NAME, "Alt-X"]
# Refused with the bell, as on the PC: Ctrl-Alt and Ctrl-Shift with a letter,
# and a character code page 437 cannot hold.  urxvt and mlterm send nothing
# for Ctrl-Shift with a letter (their own Unicode input).
REFUSED_KEYS = ["ctrl+alt+d", "EuroSign"] if RXVT_KIND else ["ctrl+alt+d", "ctrl+shift+d",
                                                              "EuroSign"]
KEYSYMS_OFF_THE_KEYMAP = ["EuroSign"]


def lines_of(names):
    """The names written into each of the three lines of a page, in turn."""
    lines = [[], [], []]
    for i, name in enumerate(name for name in names if name is not None):
        lines[i % 3].append(name)
    return lines


def expected_image():
    image = default_image()
    image[33] = 1  # colour style B
    directory = b"C:\\WORDS\\"
    image[68:68 + len(directory)] = directory
    primary = lines_of([name for _, name in PRIMARY_KEYS])
    for slot, names in enumerate(primary + lines_of(ALTERNATE_NAMES)):
        capture(image, slot, names, RECORDS[names[-1]])
    checksum = sum(image[0:248]) % 65536
    image[250:252] = checksum.to_bytes(2, "little")
    return bytes(image)


# ---- the runs ----------------------------------------------------------------------------

def walk_every_page_and_save(x, directory):
    terminal = Terminal(x, KIND, directory)
    try:
        terminal.wait_for(DIALOG, 60)
        terminal.keys("Return")
        terminal.wait_for(MENU)
        # Title (black on grey), the menu (grey on blue), its bar, its shadow.
        if not RXVT_KIND:
            check_colors(terminal, "main menu", [(1, 5, 7), (4, 5, 1), (6, 5, 7), (14, 10, 0)])
        terminal.keys("Return")
        terminal.wait_for("Select a color style")
        # The three samples: white on blue, black on white, white on black.
        if not RXVT_KIND:
            check_colors(terminal, "colour page", [(18, 5, 1), (18, 31, 7), (18, 57, 0)])
        terminal.keys("Down", "Return", "Escape")  # style B
        terminal.wait_gone("Select a color style")
        terminal.keys("Return")
        terminal.wait_for("Select a word processor")
        terminal.keys("Escape")
        terminal.wait_gone("Select a word processor")

        terminal.keys("Return")
        terminal.wait_for("Primary (starting) Hot Keys")
        for key, name in PRIMARY_KEYS:
            terminal.keys(key)
            if name is not None:
                terminal.wait_for(name)
        # A key typed during the tone is thrown away, so each waits for the bell before.
        for count, key in enumerate(REFUSED_KEYS, 1):
            terminal.keys(key)
            wait_until(lambda: terminal.bells() >= count, f"{key} did not ring the bell")
            check(f"{key} rings the bell once", terminal.bells() == count)
        terminal.keys("Escape")
        terminal.wait_gone("Primary (starting) Hot Keys")

        terminal.keys("Return")
        terminal.wait_for("Alternate Hot Keys")
        terminal.keys("ctrl+space")
        terminal.wait_for("Ctrl-Space")
        terminal.right_shift_with(RIGHT_SHIFT_KEY)
        terminal.wait_for(RIGHT_SHIFT_NAME)
        terminal.keys("alt+x")
        terminal.wait_for("Alt-X")
        terminal.keys("Escape")
        terminal.wait_gone("Alternate Hot Keys")

        terminal.keys("Return")
        terminal.wait_for("Enter Dictionary Directory:")
        terminal.xdotool("type", "C:\\WORDS")
        terminal.wait_for("C:\\WORDS")
        terminal.keys("Return")
        terminal.wait_gone("Enter Dictionary Directory:")
        terminal.keys("Return")  # Save, then exit
        check("the run ends with return code 0", terminal.wait_rc() == 0)
        saved = open(os.path.join(directory, "LEXIMOR.CFG"), "rb").read()
        wanted = expected_image()
        differences = [i for i in range(max(len(saved), len(wanted)))
                       if i >= len(saved) or i >= len(wanted) or saved[i] != wanted[i]]
        check("LEXIMOR.CFG holds what this terminal delivers", not differences,
              f"{len(saved)} bytes, differing at {differences[:12]}: {saved.hex()}")
    finally:
        terminal.close()


def close_the_window(x, directory):
    before = open(os.path.join(directory, "LEXIMOR.CFG"), "rb").read()
    terminal = Terminal(x, KIND, directory)
    try:
        terminal.wait_for(MENU, 60)
        terminal.keys("Return")
        terminal.wait_for("Select a color style")
        terminal.keys("Up", "Return")  # a change never saved
        terminal.xdotool("windowkill", terminal.window)
        check("closing the window ends the run with 129", terminal.wait_rc() == 129)
        after = open(os.path.join(directory, "LEXIMOR.CFG"), "rb").read()
        check("LEXIMOR.CFG is untouched", after == before)
    finally:
        terminal.close()


def main():
    for tool in ["Xvfb", "xdotool", "import", PROGRAM]:
        if shutil.which(tool) is None:
            print(f"{tool} is not installed")
            return SKIP
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix=f"lxconfig-{KIND}-")
    directory = os.path.join(work, "dir")
    os.makedirs(directory)
    x = None
    try:
        x = XServer()
        walk_every_page_and_save(x, directory)
        close_the_window(x, directory)
    except Skip as reason:
        print(f"skipped: {reason}")
        return SKIP
    except Failure as failure:
        check(str(failure), False)
    finally:
        if x is not None:
            x.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{KIND}: {time.monotonic() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
