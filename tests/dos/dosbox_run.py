#!/usr/bin/env python3
"""Runs LXCONFIG.COM in DOSBox on a virtual X display, types a key script
into it and checks that the LEXIMOR.CFG it writes is byte for byte the one
that the emulated PC's LXCONFIG writes for the same keys.

There is no window manager: keys go through XTEST to the window under the
pointer.  Before each keystroke the run waits for the screen to settle (the
program has taken every key before it); a modifier is held until the screen
changes (the program has read the key and the shift flags with it).

Exit status: 0 same file, 1 a failure, 77 a tool is missing (skipped).
"""

import argparse
import ctypes
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIPPED = 77
TOOLS = ("dosbox", "Xvfb", "xdotool", "xwd")
COLUMNS, ROWS = 80, 25

# ---- DOSBox's configuration ---------------------------------------------------------

# Every key of the guest keyboard bound to its SDL 1.2 key symbol, and nothing
# else: none of DOSBox's own hot keys (mapper, speed, capture, fullscreen,
# shutdown) can take a keystroke meant for the program.
# clang-format off
GUEST_KEYS = {
    # event       SDL key symbol
    "esc": 27, "grave": 96, "minus": 45, "equals": 61, "bspace": 8, "tab": 9,
    "lbracket": 91, "rbracket": 93, "enter": 13, "capslock": 301, "semicolon": 59,
    "quote": 39, "backslash": 92, "lshift": 304, "lessthan": 60, "comma": 44,
    "period": 46, "slash": 47, "rshift": 303, "lctrl": 306, "lalt": 308, "space": 32,
    "ralt": 307, "rctrl": 305, "printscreen": 316, "scrolllock": 302, "pause": 19,
    "insert": 277, "home": 278, "pageup": 280, "delete": 127, "end": 279,
    "pagedown": 281, "up": 273, "left": 276, "down": 274, "right": 275,
    "numlock": 300, "kp_divide": 267, "kp_multiply": 268, "kp_minus": 269,
    "kp_plus": 270, "kp_enter": 271, "kp_period": 266,
}
GUEST_KEYS.update({f"f{n}": 281 + n for n in range(1, 13)})        # F1 = 282
GUEST_KEYS.update({f"kp_{n}": 256 + n for n in range(10)})          # keypad 0 = 256
GUEST_KEYS.update({chr(c): c for c in range(ord("a"), ord("z") + 1)})
GUEST_KEYS.update({str(n): ord(str(n)) for n in range(10)})
# clang-format on

MODIFIER_KEYS = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L"}
PR_SET_PDEATHSIG = 1


def end_with_this_run():
    """Xvfb and DOSBox end when the run is killed (a test's timeout)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def write_configuration(folder, drive_c, signs, mapper):
    with open(mapper, "w") as out:
        for event, symbol in sorted(GUEST_KEYS.items()):
            out.write(f'key_{event} "key {symbol}"\n')
    conf = os.path.join(folder, "dosbox.conf")
    with open(conf, "w") as out:
        out.write(f"""[sdl]
fullscreen=false
output=surface
autolock=false
usescancodes=false
mapperfile={mapper}
[render]
scaler=none
frameskip=0
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[speaker]
pcspeaker=false
tandy=off
disney=false
[dos]
keyboardlayout=none
[autoexec]
mount c "{drive_c}"
mount d "{signs}"
c:
echo started> D:\\STARTED
LXCONFIG
echo ended> D:\\ENDED
exit
""")
    return conf


# ---- the screen -----------------------------------------------------------------------


class Screen:
    """One picture of the DOSBox window, as xwd gives it."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        self.byte_order, self.bits_per_pixel, self.bytes_per_line = fields[7], fields[11], fields[12]
        colours = fields[19]
        start = header_size + colours * 12
        self.width, self.height = width, height
        self.pixels = data[start:start + height * self.bytes_per_line]

    def row(self, y):
        return self.pixels[y * self.bytes_per_line:(y + 1) * self.bytes_per_line]

    def cells_differing(self, other):
        """The text cells (row, column) whose pixels differ."""
        if (self.width, self.height) != (other.width, other.height):
            return {(r, c) for r in range(ROWS) for c in range(COLUMNS)}
        cell_width = self.width // COLUMNS
        cell_height = self.height // ROWS
        pixel_bytes = self.bits_per_pixel // 8
        cells = set()
        for y in range(self.height):
            mine, theirs = self.row(y), other.row(y)
            if mine == theirs:
                continue
            span = cell_width * pixel_bytes
            for column in range(COLUMNS):
                if mine[column * span:(column + 1) * span] != theirs[column * span:(column + 1) * span]:
                    cells.add((y // cell_height, column))
        return cells

    def write_png(self, path):
        """For the record of a failed run."""
        pixel_bytes = self.bits_per_pixel // 8
        lines = []
        for y in range(self.height):
            row = self.row(y)
            line = bytearray(b"\0")
            for x in range(self.width):
                pixel = row[x * pixel_bytes:(x + 1) * pixel_bytes]
                value = int.from_bytes(pixel, "little" if self.byte_order == 0 else "big")
                line += bytes(((value >> 16) & 255, (value >> 8) & 255, value & 255))
            lines.append(bytes(line))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(b"".join(lines))))
            out.write(chunk(b"IEND", b""))


class Failure(Exception):
    pass


class DosBoxRun:
    POLL_S = 0.025
    SETTLED_S = 0.2  # longer than one phase of the blinking cursor
    SETTLE_TIMEOUT_S = 20
    CHANGE_TIMEOUT_S = 10

    def __init__(self, folder, com):
        self.folder = folder
        self.drive_c = os.path.join(folder, "c")
        self.signs = os.path.join(folder, "signs")
        self.home = os.path.join(folder, "home")
        for path in (self.drive_c, self.signs, self.home):
            os.makedirs(path)
        shutil.copy(com, os.path.join(self.drive_c, "LXCONFIG.COM"))
        self.mapper = os.path.join(folder, "keys.map")
        self.conf = write_configuration(folder, self.drive_c, self.signs, self.mapper)
        self.log_path = os.path.join(folder, "dosbox.log")
        self.xvfb = None
        self.dosbox = None
        self.window = None
        self.last_screen = None
        self.env = None
        self.timings = {}

    # ---- processes --------------------------------------------------------------------

    def start(self):
        started = time.monotonic()
        read_end, write_end = os.pipe()
        # -noreset: by default the server resets whenever its last client
        # leaves and refuses connections meanwhile.  The check below and
        # SDL's own probe each open and close the display before DOSBox opens
        # it for good, and under load DOSBox then failed to start (8 runs in 30).
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=end_with_this_run)
        os.close(write_end)
        display = b""
        deadline = time.monotonic() + 15
        while not display.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                raise Failure("Xvfb did not say which display it took")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb ended before it took a display")
            display += chunk
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=":" + display.decode().strip(), HOME=self.home,
                        SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        # Under load the display can be named a moment before it takes
        # connections; DOSBox gives up at once if it cannot open it.
        self.wait_for(self.display_answers, 15, "the X display")
        with open(self.log_path, "w") as log:
            self.dosbox = subprocess.Popen(["dosbox", "-conf", self.conf], env=self.env,
                                           stdout=log, stderr=subprocess.STDOUT,
                                           stdin=subprocess.DEVNULL, cwd=self.folder,
                                           preexec_fn=end_with_this_run)
        self.window = self.wait_for(self.find_window, 20, "the DOSBox window")
        self.xdotool("mousemove", "--window", self.window, "100", "100")
        self.xdotool("windowfocus", "--sync", self.window)
        self.wait_for(lambda: os.path.exists(os.path.join(self.signs, "STARTED")), 20,
                      "DOSBox to start LXCONFIG")
        self.timings["start"] = time.monotonic() - started

    def stop(self):
        for process in (self.dosbox, self.xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def display_answers(self):
        return subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env,
                              capture_output=True).returncode == 0

    def find_window(self):
        found = subprocess.run(["xdotool", "search", "--pid", str(self.dosbox.pid)], env=self.env,
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def dosbox_ended(self):
        return self.dosbox.poll() is not None

    def wait_for(self, condition, timeout_s, what):
        deadline = time.monotonic() + timeout_s
        while True:
            result = condition()
            if result:
                return result
            if self.dosbox is not None and self.dosbox_ended():
                result = condition()
                if result:
                    return result
                raise Failure(f"DOSBox ended while waiting for {what}")
            if time.monotonic() > deadline:
                raise Failure(f"timed out waiting for {what}")
            time.sleep(self.POLL_S)

    # ---- the screen -------------------------------------------------------------------

    def grab(self):
        data = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env,
                              capture_output=True).stdout
        if len(data) < 100:
            return None  # the window has gone
        self.last_screen = Screen(data)
        return self.last_screen

    def settle(self):
        """Waits until the screen stays the same but for one blinking cell;
        gives the picture and the cells that blinked."""
        deadline = time.monotonic() + self.SETTLE_TIMEOUT_S
        previous = self.grab()
        stable_since = time.monotonic()
        blinking = set()
        while True:
            time.sleep(self.POLL_S)
            if self.dosbox_ended():
                raise Failure("DOSBox ended before the key script did")
            screen = self.grab()
            if screen is None or previous is None:
                raise Failure("the DOSBox window has gone")
            differing = screen.cells_differing(previous)
            if len(differing) > 1 or (differing and blinking and not differing <= blinking):
                stable_since = time.monotonic()
                blinking = set()
            else:
                blinking |= differing
            previous = screen
            if time.monotonic() - stable_since >= self.SETTLED_S:
                return screen, blinking
            if time.monotonic() > deadline:
                raise Failure("the screen did not settle")

    def wait_for_change(self, before, blinking, what):
        def changed():
            if self.dosbox_ended():
                return True
            screen = self.grab()
            return screen is None or bool(screen.cells_differing(before) - blinking)

        self.wait_for(changed, self.CHANGE_TIMEOUT_S, f"the screen to change after {what}")

    # ---- typing -----------------------------------------------------------------------

    def press(self, combination):
        """`alt+x`: the modifiers go down, the key goes down and up, and the
        modifiers stay down until the program has shown that it took the key."""
        *modifiers, key = combination.split("+")
        held = [MODIFIER_KEYS[m] for m in modifiers]
        before, blinking = self.settle()
        if held:
            self.xdotool("keydown", *held)
            time.sleep(0.03)
        self.xdotool("key", key)
        try:
            self.wait_for_change(before, blinking, combination)
        finally:
            if held and not self.dosbox_ended():
                self.xdotool("keyup", *reversed(held))

    def type_character(self, character):
        before, blinking = self.settle()
        self.xdotool("type", "--delay", "0", character)
        self.wait_for_change(before, blinking, repr(character))

    def run_script(self, steps):
        started = time.monotonic()
        for number, verb, argument in steps:
            try:
                if verb == "key":
                    self.press(argument)
                else:
                    for character in argument:
                        self.type_character(character)
            except Failure as failure:
                raise Failure(f"key script line {number} ({verb} {argument}): {failure}")
        self.timings["keys"] = time.monotonic() - started
        started = time.monotonic()
        self.wait_for(self.dosbox_ended, 30, "DOSBox to end after the script")
        self.timings["exit"] = time.monotonic() - started
        if not os.path.exists(os.path.join(self.signs, "ENDED")):
            raise Failure("DOSBox ended, but not through the end of LXCONFIG")
        with open(self.log_path, errors="replace") as log:
            if "MAPPER: Loading mapper settings" not in log.read():
                raise Failure("DOSBox did not load the mapper file")


def read_script(path):
    steps = []
    with open(path) as script:
        for number, line in enumerate(script, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            verb, _, argument = line.partition(" ")
            if verb not in ("key", "text") or not argument:
                raise SystemExit(f"{path}:{number}: cannot type {line!r}")
            steps.append((number, verb, argument))
    return steps


def describe_difference(expected, got):
    if len(expected) != len(got):
        return f"{len(got)} bytes instead of {len(expected)}"
    offsets = [i for i in range(len(expected)) if expected[i] != got[i]]
    shown = ", ".join(f"{i}: {expected[i]:02X} -> {got[i]:02X}" for i in offsets[:16])
    return f"{len(offsets)} bytes differ (offset: emulated -> DOS) {shown}"


def one_run(args, steps, reference):
    folder = os.path.abspath(tempfile.mkdtemp(prefix="dosbox-", dir=args.work))
    run = DosBoxRun(folder, args.com)
    if args.initial:
        shutil.copy(args.initial, os.path.join(run.drive_c, "LEXIMOR.CFG"))
    started = time.monotonic()
    try:
        run.start()
        run.run_script(steps)
        written = os.path.join(run.drive_c, "LEXIMOR.CFG")
        if not os.path.exists(written):
            raise Failure("LXCONFIG wrote no LEXIMOR.CFG")
        with open(written, "rb") as f:
            got = f.read()
        if got != reference:
            raise Failure("LEXIMOR.CFG differs from the emulated PC's: " +
                          describe_difference(reference, got))
    except Failure as failure:
        if run.last_screen is not None:
            run.last_screen.write_png(os.path.join(folder, "last-screen.png"))
        print(f"FAILED: {failure}\n  the run's files (log, last screen): {folder}")
        run.stop()  # the log is complete once DOSBox has ended
        if os.path.exists(run.log_path):
            with open(run.log_path, errors="replace") as log:
                print("  DOSBox's log, its end:\n    " + "\n    ".join(log.read()[-2000:].splitlines()))
        return False
    finally:
        run.stop()
    timings = " ".join(f"{k} {v:.1f} s" for k, v in run.timings.items())
    print(f"same LEXIMOR.CFG ({len(reference)} bytes) in {time.monotonic() - started:.1f} s: {timings}")
    shutil.rmtree(folder, ignore_errors=True)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--com", required=True)
    parser.add_argument("--keys", required=True)
    parser.add_argument("--reference", required=True, help="the emulated PC's key-script driver")
    parser.add_argument("--work", required=True, help="a folder for the runs' files")
    parser.add_argument("--initial-keys",
                        help="start both from the LEXIMOR.CFG the emulated PC writes for these keys")
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()

    # A test's timeout ends the run through the clean-up of a normal failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print("skipped: not installed: " + " ".join(missing))
        return SKIPPED

    os.makedirs(args.work, exist_ok=True)
    steps = read_script(args.keys)
    args.initial = None
    if args.initial_keys:
        args.initial = os.path.join(args.work, "initial-LEXIMOR.CFG")
        subprocess.run([args.reference, args.initial_keys, args.initial], check=True)
    reference_path = os.path.join(args.work, "emulated-LEXIMOR.CFG")
    subprocess.run([args.reference, args.keys, reference_path] + ([args.initial] if args.initial else []),
                   check=True)
    with open(reference_path, "rb") as f:
        reference = f.read()

    failures = sum(not one_run(args, steps, reference) for _ in range(args.runs))
    if failures:
        print(f"{failures} of {args.runs} runs failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
