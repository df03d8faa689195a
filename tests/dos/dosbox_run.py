#!/usr/bin/env python3
"""Runs LXCONFIG.COM in DOSBox on a virtual X display, types a key script
into it and checks that it shows, cell for cell, the screens the emulated
PC's LXCONFIG shows for the same keys on the same adapter (before every
keystroke and at the exit), ends with the same return code and leaves the
same LEXIMOR.CFG.

There is no window manager: keys go through XTEST to the window under the
pointer.  Before each keystroke the run waits until DOSBox shows the screen
expected there (the program has taken every key before it); a modifier is
held until the screen has changed (the program has read the key and the
shift flags with it).  No fixed sleep decides anything.

A failed run keeps its folder (printed): the pictures, the screens decoded
from them and those expected, the DOSBox log.

Exit status: 0 all the same, 1 a failure, 77 a tool is missing (skipped).
"""

import argparse
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dosbox_screens as screens
import elf_symbols

SKIPPED = 77
TOOLS = ("dosbox", "Xvfb", "xdotool", "xwd")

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
# DOSBox's machine types and the adapter the emulated PC plays for each.
ADAPTERS = {"vgaonly": "vga", "ega": "ega", "cga": "cga", "hercules": "mono"}
PR_SET_PDEATHSIG = 1


def end_with_this_run():
    """Xvfb and DOSBox end when the run is killed (a test's timeout)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def write_configuration(folder, drive_c, signs, mapper, machine, floppy):
    with open(mapper, "w") as out:
        for event, symbol in sorted(GUEST_KEYS.items()):
            out.write(f'key_{event} "key {symbol}"\n')
    conf = os.path.join(folder, "dosbox.conf")
    mount_floppy = f'imgmount a "{floppy}" -t floppy\n' if floppy else ""
    with open(conf, "w") as out:
        out.write(f"""[sdl]
fullscreen=false
output=surface
autolock=false
usescancodes=false
mapperfile={mapper}
[dosbox]
machine={machine}
[cpu]
core=normal
cycles=fixed 3000
[render]
scaler=none
frameskip=0
aspect=false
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
{mount_floppy}D:\\RUN.BAT
""")
    return conf


def write_batch(signs, tail, on_floppy):
    # The shell creates a redirection's file before it tests ERRORLEVEL, so
    # the return code is told by what the file holds, never by its being there.
    with open(os.path.join(signs, "RUN.BAT"), "w", newline="\r\n") as out:
        out.write(f"""@echo off
C:\\CALIBRAT
cls
{"A:" if on_floppy else "C:"}
echo started> D:\\STARTED
C:\\LXCONFIG{tail}
if errorlevel 1 goto failed
echo 0> D:\\RC
goto ended
:failed
echo 1> D:\\RC
:ended
echo ended> D:\\ENDED
C:\\HOLD
exit
""")


# Too little memory, left by LOADFIX out of DOSBox's 632 KB of conventional
# memory.  The sizes come from the linked program: SEGMENT leaves room for the
# PSP and the image but not for the program's own segment (the start-up
# code's check), BLOCKS room for the segment but not for the window stack and
# the scratch buffer on top (the video start-up's).
FREE_KB = 632
PSP_BYTES = 256
BLOCK_BYTES = 10240 + 4000 + 2 * 16  # the two blocks and their DOS headers
NO_MEMORY = b"Not enough memory to run LXCONFIG."


def segment_bytes(elf, nm):
    """The program's own segment as the start-up code keeps it: up to the stack's top."""
    top = elf_symbols.symbols(elf, nm).get("__stack_top")
    if top is None:
        raise Failure(f"no __stack_top in {elf}")
    return top


def free_kb_cases(com, elf, nm):
    """{name: KB left free}, each too little for its reason, checked to be so."""
    image = os.path.getsize(com) + PSP_BYTES
    segment = segment_bytes(elf, nm)
    cases = {"SEGMENT": -(-image // 1024), "BLOCKS": -(-segment // 1024)}
    if not cases["SEGMENT"] * 1024 < segment:
        raise Failure(f"no whole KB holds the {image}-byte image but not the {segment}-byte segment")
    if not cases["BLOCKS"] * 1024 < segment + BLOCK_BYTES:
        raise Failure("the blocks fit in the segment's last KB")
    return cases


def write_no_memory_batch(signs, cases):
    with open(os.path.join(signs, "RUN.BAT"), "w", newline="\r\n") as out:
        out.write("@echo off\necho started> D:\\STARTED\nmem > D:\\MEM.TXT\n")
        for name, free_kb in cases.items():
            out.write(f"loadfix -{FREE_KB - free_kb} C:\\LXCONFIG > D:\\{name}.TXT\n")
        out.write("exit\n")


class Failure(Exception):
    pass


class StartFailed(Failure):
    """DOSBox could not be brought up; nothing of the program has run."""


class DosBoxRun:
    POLL_S = 0.02
    GRAB_ATTEMPTS = 10
    STUCK_S = 8  # a screen that stays wrong this long stays wrong
    SCREEN_TIMEOUT_S = 60
    START_ATTEMPTS = 3

    def __init__(self, folder, args):
        self.folder = folder
        self.drive_c = os.path.join(folder, "c")
        self.signs = os.path.join(folder, "signs")
        self.home = os.path.join(folder, "home")
        for path in (self.drive_c, self.signs, self.home):
            os.makedirs(path)
        shutil.copy(args.com, os.path.join(self.drive_c, "LXCONFIG.COM"))
        shutil.copy(args.calibrate, os.path.join(self.drive_c, "CALIBRAT.COM"))
        shutil.copy(args.hold, os.path.join(self.drive_c, "HOLD.COM"))
        self.floppy = os.path.join(folder, "a.img") if args.full_floppy else None
        self.mapper = os.path.join(folder, "keys.map")
        self.conf = write_configuration(folder, self.drive_c, self.signs, self.mapper,
                                        args.machine, self.floppy)
        self.no_memory = args.no_memory
        if self.no_memory:
            write_no_memory_batch(self.signs, args.free_kb)
        else:
            write_batch(self.signs, " /L" if args.mono else "", bool(self.floppy))
        self.log_path = os.path.join(folder, "dosbox.log")
        self.xvfb = self.dosbox = self.window = self.env = None
        self.atlas = None
        self.last_pixels = None
        self.timings = {}

    # ---- processes --------------------------------------------------------------------

    def start(self):
        """Brings DOSBox up as far as the calibration screen, learnt.  A start
        that fails before that is tried again: the program has not run."""
        started = time.monotonic()
        for attempt in range(1, self.START_ATTEMPTS + 1):
            try:
                self.start_once()
                break
            except StartFailed as failure:
                self.stop()
                with open(self.log_path, errors="replace") as log:
                    said = log.read().strip().splitlines()[-1:] or ["(nothing)"]
                print(f"start {attempt} failed: {failure}; DOSBox said: {said[0]}")
                if attempt == self.START_ATTEMPTS or os.path.exists(self.sign("STARTED")):
                    raise
                os.rename(self.log_path, f"{self.log_path}.start{attempt}")
        self.timings["start"] = time.monotonic() - started

    def start_once(self):
        read_end, write_end = os.pipe()
        # -noreset: an X server resets when its last client leaves and refuses
        # connections while it does, so the display check's own connection
        # would leave DOSBox (under load) a moment in which it cannot connect.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=end_with_this_run)
        os.close(write_end)
        display = b""
        deadline = time.monotonic() + 15
        while not display.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                os.close(read_end)
                raise StartFailed("Xvfb did not say which display it took")
            chunk = os.read(read_end, 16)
            if not chunk:
                os.close(read_end)
                raise StartFailed("Xvfb ended before it took a display")
            display += chunk
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=":" + display.decode().strip(), HOME=self.home,
                        SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        self.wait_for(self.display_answers, 15, "the X display", StartFailed)
        with open(self.log_path, "w") as log:
            self.dosbox = subprocess.Popen(["dosbox", "-conf", self.conf], env=self.env,
                                           stdout=log, stderr=subprocess.STDOUT,
                                           stdin=subprocess.DEVNULL, cwd=self.folder,
                                           preexec_fn=end_with_this_run)
        self.window = self.wait_for(self.find_window, 20, "the DOSBox window", StartFailed)
        if self.no_memory:
            self.wait_for(lambda: os.path.exists(self.sign("STARTED")), 20, "DOSBox's shell",
                          StartFailed)
            return
        self.wait_for(self.focus_window, 20, "the DOSBox window to take the focus", StartFailed)
        self.wait_for(self.learn_calibration, 30, "the calibration screen", StartFailed)

    def learn_calibration(self):
        pixels = self.grab()
        if pixels is None:
            return False
        try:
            atlas = screens.Atlas(pixels)
        except (ValueError, screens.CalibrationError):
            return False  # not the calibration screen yet
        # A picture taken while CALIBRAT.COM was still writing would teach
        # the wrong glyphs; the next one must be the same.
        time.sleep(0.1)
        again = self.grab()
        if again is None or not (again == pixels).all():
            return False
        self.atlas = atlas
        self.calibration = pixels
        self.xdotool("key", "space")
        return True

    def stop(self):
        for process in (self.dosbox, self.xvfb):
            if process and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.dosbox = self.xvfb = None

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

    def focus_window(self):
        """Puts the pointer into the window and gives it the focus; false
        while it cannot.  Under load `windowfocus` was seen to fail on the
        window just found (exit 1 within a second of the start, in 3 of 360
        runs), and a start should not fail for that."""
        for arguments in (["mousemove", "--window", self.window, "100", "100"],
                          ["windowfocus", "--sync", self.window]):
            try:
                done = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                                      timeout=5)
            except subprocess.TimeoutExpired:
                return False
            if done.returncode != 0:
                return False
        return True

    def sign(self, name):
        return os.path.join(self.signs, name)

    def dosbox_ended(self):
        return self.dosbox.poll() is not None

    def wait_for(self, condition, timeout_s, what, failure=Failure):
        deadline = time.monotonic() + timeout_s
        while True:
            result = condition()
            if result:
                return result
            if self.dosbox is not None and self.dosbox_ended():
                result = condition()
                if result:
                    return result
                raise failure(f"DOSBox ended while waiting for {what}")
            if time.monotonic() > deadline:
                raise failure(f"timed out waiting for {what}")
            time.sleep(self.POLL_S)

    # ---- the screen -------------------------------------------------------------------

    def grab(self):
        # While DOSBox remakes its window (a mode set), xwd can catch it in
        # another form than the 32-bit picture of the finished window: take
        # another picture, a few times, before calling it a fault.
        for attempt in range(self.GRAB_ATTEMPTS):
            data = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env,
                                  capture_output=True).stdout
            if len(data) < 100:
                return None  # the window has gone
            try:
                self.last_pixels = screens.pixels_from_xwd(data)
                return self.last_pixels
            except ValueError as unreadable:
                if attempt + 1 == self.GRAB_ATTEMPTS:
                    raise Failure(f"no readable picture of the DOSBox window: {unreadable}")
                time.sleep(self.POLL_S)

    def wrong_cells(self, pixels, expected):
        try:
            decoded, indexed = self.atlas.decode(pixels)
        except ValueError:
            return None, None  # another picture size: the window is being remade
        return screens.differences(self.atlas, decoded, indexed, expected), decoded

    def wait_for_screen(self, expected, what):
        """Waits until DOSBox shows the expected screen; gives the time it did."""
        deadline = time.monotonic() + self.SCREEN_TIMEOUT_S
        last_change, previous = time.monotonic(), None
        while True:
            if self.dosbox_ended():
                raise Failure(f"DOSBox ended while waiting for {what}")
            pixels = self.grab()
            if pixels is None:
                raise Failure(f"the DOSBox window has gone while waiting for {what}")
            now = time.monotonic()
            wrong, decoded = self.wrong_cells(pixels, expected)
            if wrong == []:
                return now, pixels
            if previous is None or previous.shape != pixels.shape or (previous != pixels).any():
                last_change = now
            previous = pixels
            if now - last_change > self.STUCK_S or now > deadline:
                self.record_mismatch(what, pixels, expected, wrong, decoded)
                raise Failure(f"{what}: {len(wrong or [])} cells differ from the emulated PC's "
                              f"screen, first {(wrong or ['the whole picture'])[:6]}")
            time.sleep(self.POLL_S)

    def record_mismatch(self, what, pixels, expected, wrong, decoded):
        name = "".join(c if c.isalnum() else "-" for c in what)
        screens.write_png(pixels, os.path.join(self.folder, f"{name}.png"))
        with open(os.path.join(self.folder, f"{name}-expected.txt"), "w") as out:
            out.write(screens.screen_text(expected.cells))
        if decoded is not None:
            with open(os.path.join(self.folder, f"{name}-decoded.txt"), "w") as out:
                out.write(screens.screen_text(screens.decoded_cells(decoded)))
                out.write("\ncells that differ (row, column): expected -> pairs that draw the picture\n")
                for row, column in wrong:
                    i = row * screens.COLUMNS + column
                    pairs = " ".join(f"{c:02X}/{a:02X}" for c, a in decoded[i][:6]) or "none"
                    want = expected.cells[i]
                    out.write(f"({row}, {column}): {want[0]:02X}/{want[1]:02X} -> {pairs}\n")

    def screen_changed(self, expected):
        pixels = self.grab()
        if pixels is None:
            return True
        wrong, _ = self.wrong_cells(pixels, expected)
        return wrong != []

    # ---- typing -----------------------------------------------------------------------

    def press(self, combination, shown):
        """`alt+x`: the modifiers go down, the key goes down and up, and the
        modifiers stay down until the program has shown that it took the key."""
        *modifiers, key = combination.split("+")
        held = [MODIFIER_KEYS[m] for m in modifiers]
        if held:
            self.xdotool("keydown", *held)
            time.sleep(0.03)
        pressed = time.monotonic()
        if key.startswith("text:"):
            self.xdotool("type", "--delay", "0", key[len("text:"):])
        else:
            self.xdotool("key", key)
        try:
            self.wait_for(lambda: self.screen_changed(shown), 10, f"the screen to change after {combination}")
        finally:
            if held and not self.dosbox_ended():
                self.xdotool("keyup", *reversed(held))
        return pressed

    def run_script(self, steps, expected, pictures):
        """steps: (line, keystroke or None, point name or None)."""
        keystrokes = [s for s in steps if s[1] is not None]
        if len(expected) != len(keystrokes) + 1:
            raise Failure(f"{len(expected)} screens from the emulated PC for {len(keystrokes)} keystrokes")
        self.wait_for(lambda: os.path.exists(self.sign("STARTED")), 20, "DOSBox to start LXCONFIG")
        since = time.monotonic()
        started = since
        index, point = 0, None
        for number, keystroke, name in steps + [(None, None, "exit")]:
            if keystroke is None and name != "exit":
                point = name
                continue
            what = f"the screen before line {number} ({keystroke})" if number else "the exit screen"
            shown_at, pixels = self.wait_for_screen(expected[index], what)
            if point:
                self.timings[point] = shown_at - since
                if pictures:
                    screens.write_png(pixels, os.path.join(pictures, f"{point.replace(' ', '-')}.png"))
                point = None
            if keystroke is None:
                break
            since = self.press(keystroke, expected[index])
            index += 1
        self.timings["keys"] = time.monotonic() - started
        if not os.path.exists(self.sign("ENDED")):
            raise Failure("the exit screen shows, but LXCONFIG has not ended")
        self.xdotool("key", "space")  # HOLD.COM ends, and DOSBox with it
        self.wait_for(self.dosbox_ended, 30, "DOSBox to end after the script")
        with open(self.log_path, errors="replace") as log:
            if "MAPPER: Loading mapper settings" not in log.read():
                raise Failure("DOSBox did not load the mapper file")
        with open(self.sign("RC")) as rc:
            return int(rc.read().strip() or "0")


def read_script(path):
    steps = []
    with open(path) as script:
        for number, line in enumerate(script, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            verb, _, argument = line.partition(" ")
            if verb not in ("key", "text", "point") or not argument:
                raise SystemExit(f"{path}:{number}: cannot type {line!r}")
            if verb == "point":
                steps.append((number, None, argument))
            elif verb == "key":
                steps.append((number, argument, None))
            else:
                steps += [(number, "text:" + character, None) for character in argument]
    return steps


def describe_difference(expected, got):
    if len(expected) != len(got):
        return f"{len(got)} bytes instead of {len(expected)}"
    offsets = [i for i in range(len(expected)) if expected[i] != got[i]]
    shown = ", ".join(f"{i}: {expected[i]:02X} -> {got[i]:02X}" for i in offsets[:16])
    return f"{len(offsets)} bytes differ (offset: emulated -> DOS) {shown}"


# ---- a completely full floppy disk ---------------------------------------------------


def make_full_floppy(image, initial):
    """A 360K disk holding LEXIMOR.CFG and a file that takes every free cluster."""
    subprocess.run(["mkfs.fat", "-C", "-F", "12", image, "360"], check=True, capture_output=True)
    subprocess.run(["mcopy", "-i", image, initial, "::LEXIMOR.CFG"], check=True)
    free = free_bytes(image)
    filler = image + ".filler"
    with open(filler, "wb") as out:
        out.write(b"\xA5" * free)
    subprocess.run(["mcopy", "-i", image, filler, "::FILLER.DAT"], check=True)
    if free_bytes(image) != 0:
        raise Failure("the floppy image still has room")


def free_bytes(image):
    listing = subprocess.run(["mdir", "-i", image, "::"], check=True, capture_output=True,
                             text=True).stdout
    for line in listing.splitlines():
        if "bytes free" in line:
            # mdir groups the digits with blanks: "361 472 bytes free".
            return int("".join(c for c in line.split("bytes free")[0] if c.isdigit()))
    raise Failure("mdir did not say how much room the image has")


def floppy_file(image, name):
    return subprocess.run(["mtype", "-i", image, f"::{name}"], capture_output=True).stdout


def check_floppy(image):
    """What DOSBox left on the disk: its files and what fsck.fat finds."""
    listing = subprocess.run(["mdir", "-i", image, "::"], capture_output=True, text=True).stdout
    fsck = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
    return listing, fsck.returncode, fsck.stdout + fsck.stderr


# ---- one run ------------------------------------------------------------------------


def one_run(args, steps, expected, reference):
    folder = os.path.abspath(tempfile.mkdtemp(prefix=f"dosbox-{args.machine}-", dir=args.work))
    run = DosBoxRun(folder, args)
    if args.full_floppy:
        make_full_floppy(run.floppy, args.initial)
    elif args.initial:
        shutil.copy(args.initial, os.path.join(run.drive_c, "LEXIMOR.CFG"))
    started = time.monotonic()
    try:
        run.start()
        print(f"{args.machine}: {run.atlas.describe()}")
        return_code = run.run_script(steps, expected, args.pictures)
        if return_code != args.return_code:
            raise Failure(f"LXCONFIG ended with return code {return_code}, not {args.return_code}")
        if args.full_floppy:
            got = floppy_file(run.floppy, "LEXIMOR.CFG")
            listing, fsck_code, fsck = check_floppy(run.floppy)
            print(f"the disk after the run:\n{listing}\nfsck.fat -n: {fsck_code}\n{fsck}")
            if floppy_file(run.floppy, "LEXIMOR.$$$"):
                raise Failure("LEXIMOR.$$$ is left on the disk")
        else:
            written = os.path.join(run.drive_c, "LEXIMOR.CFG")
            if not os.path.exists(written):
                raise Failure("LXCONFIG wrote no LEXIMOR.CFG")
            with open(written, "rb") as f:
                got = f.read()
        if got != reference:
            raise Failure("LEXIMOR.CFG differs from the emulated PC's: " +
                          describe_difference(reference, got))
    except Failure as failure:
        if run.last_pixels is not None:
            screens.write_png(run.last_pixels, os.path.join(folder, "last-screen.png"))
        if getattr(run, "calibration", None) is not None:
            screens.write_png(run.calibration, os.path.join(folder, "calibration.png"))
        print(f"FAILED: {failure}\n  the run's files (pictures, screens, DOSBox log): {folder}")
        run.stop()  # the log is complete once DOSBox has ended
        if os.path.exists(run.log_path):
            with open(run.log_path, errors="replace") as log:
                print("  DOSBox's log, its end:\n    " + "\n    ".join(log.read()[-2000:].splitlines()))
        return False
    finally:
        run.stop()
    timings = ", ".join(f"{k} {v:.2f} s" for k, v in run.timings.items())
    print(f"{args.machine}{' /L' if args.mono else ''}: {len(expected)} screens and LEXIMOR.CFG "
          f"as on the emulated PC, return code {args.return_code}, in {time.monotonic() - started:.1f} s "
          f"({timings})")
    shutil.rmtree(folder, ignore_errors=True)
    return True


def no_memory_run(args):
    """LXCONFIG started with too little memory says so and ends."""
    folder = os.path.abspath(tempfile.mkdtemp(prefix="dosbox-no-memory-", dir=args.work))
    try:
        args.free_kb = free_kb_cases(args.com, args.elf, args.nm)
        run = DosBoxRun(folder, args)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return False
    try:
        run.start()
        run.wait_for(run.dosbox_ended, 60, "DOSBox to end after the runs with too little memory")
        with open(run.sign("MEM.TXT"), errors="replace") as mem:
            if f"{FREE_KB} Kb free conventional memory" not in mem.read():
                raise Failure(f"DOSBox has not {FREE_KB} KB free, as the sizes here assume")
        for name, free_kb in args.free_kb.items():
            with open(run.sign(f"{name}.TXT"), "rb") as out:
                said = out.read()
            if NO_MEMORY + b"\r\n" not in said:
                raise Failure(f"with {free_kb} KB free LXCONFIG said {said!r}")
    except Failure as failure:
        print(f"FAILED: {failure}\n  the run's files (DOSBox log, output): {folder}")
        return False
    finally:
        run.stop()
    print("with " + " and ".join(f"{kb} KB" for kb in args.free_kb.values()) +
          f" free LXCONFIG said {NO_MEMORY.decode()!r}")
    # The figures the README gives, for CI to print.
    segment = segment_bytes(args.elf, args.nm)
    print(f"LXCONFIG.COM: {os.path.getsize(args.com):,} bytes; its segment {segment:,} bytes"
          f" up to the stack's top; {segment + BLOCK_BYTES:,} bytes of memory in all with"
          " the window stack, the scratch buffer and their DOS headers")
    shutil.rmtree(folder, ignore_errors=True)
    return True


def main():
    # Debian keeps mkfs.fat and fsck.fat in /usr/sbin, on root's PATH only.
    os.environ["PATH"] += os.pathsep + "/usr/sbin" + os.pathsep + "/sbin"
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--com", required=True)
    parser.add_argument("--calibrate", required=True, help="CALIBRAT.COM")
    parser.add_argument("--hold", required=True, help="HOLD.COM")
    parser.add_argument("--keys")
    parser.add_argument("--reference", required=True, help="the emulated PC's key-script driver")
    parser.add_argument("--work", required=True, help="a folder for the runs' files")
    parser.add_argument("--machine", choices=sorted(ADAPTERS), default="vgaonly")
    parser.add_argument("--mono", action="store_true", help="start LXCONFIG /L")
    parser.add_argument("--initial-keys",
                        help="start both from the LEXIMOR.CFG the emulated PC writes for these keys")
    parser.add_argument("--full-floppy", action="store_true",
                        help="run on drive A:, a 360K floppy image with no free cluster")
    parser.add_argument("--pictures", help="keep the pictures of the named points here")
    parser.add_argument("--no-memory", action="store_true",
                        help="start LXCONFIG with too little memory instead of typing keys")
    parser.add_argument("--elf", help="LXCONFIG.COM's linked ELF, for --no-memory's sizes")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()

    # A test's timeout ends the run through the clean-up of a normal failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    tools = TOOLS + (("mkfs.fat", "mcopy", "mdir", "mtype", "fsck.fat") if args.full_floppy else ())
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        print("skipped: not installed: " + " ".join(missing))
        return SKIPPED
    if not args.no_memory and not args.keys:
        parser.error("--keys is needed")
    if args.no_memory and not args.elf:
        parser.error("--no-memory needs --elf")
    if args.full_floppy and not args.initial_keys:
        parser.error("--full-floppy needs --initial-keys: the file the save must not lose")

    os.makedirs(args.work, exist_ok=True)
    if args.no_memory:
        return 0 if no_memory_run(args) else 1
    steps = read_script(args.keys)
    args.initial = None
    if args.initial_keys:
        args.initial = os.path.join(args.work, "initial-LEXIMOR.CFG")
        subprocess.run([args.reference, args.initial_keys, args.initial], check=True)
    args.return_code = 1 if args.full_floppy else 0
    reference_path = os.path.join(args.work, "emulated-LEXIMOR.CFG")
    screens_path = os.path.join(args.work, "emulated-screens.bin")
    command = [args.reference, "--adapter", ADAPTERS[args.machine], "--screens", screens_path]
    if args.mono:
        command += ["--tail", " /L"]
    if args.initial:
        command += ["--initial", args.initial]
    if args.full_floppy:
        command += ["--save-fails"]
    subprocess.run(command + [args.keys, reference_path], check=True)
    with open(reference_path, "rb") as f:
        reference = f.read()
    expected = screens.Expected.read_all(screens_path)

    failures = sum(not one_run(args, steps, expected, reference) for _ in range(args.runs))
    if failures:
        print(f"{failures} of {args.runs} runs failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
