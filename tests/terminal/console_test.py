"""lxconfig on a real Linux console: Debian's kernel in QEMU (no KVM), a
busybox initramfs holding the program, keys pressed through the monitor's
sendkey, the screen read from /dev/vcsa1, the tones from the PC speaker's wav.

Usage: console_test.py path/to/lxconfig WORK_FOLDER

WORK_FOLDER keeps the kernel between runs (fetched once with apt-get download
and unpacked with dpkg-deb, never installed).  Exit 77 (skipped) only where
QEMU cannot run or the kernel cannot be had.
"""

import base64
import glob
import gzip
import os
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
TIMEOUT_S = 30  # the longest any one awaited thing may take, on a loaded machine


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def fail(message):
    raise AssertionError(message)


# ---- the kernel ------------------------------------------------------------------


def kernel(work):
    """vmlinuz and pcspkr.ko of Debian's current kernel package, kept in `work`."""
    kept = os.path.join(work, "kernel")
    vmlinuz, speaker = os.path.join(kept, "vmlinuz"), os.path.join(kept, "pcspkr.ko")
    if os.path.exists(vmlinuz) and os.path.exists(speaker):
        return vmlinuz, speaker
    os.makedirs(work, exist_ok=True)
    depends = subprocess.run(["apt-cache", "depends", "linux-image-amd64"],
                             capture_output=True, text=True).stdout
    names = [line.split(":", 1)[1].strip() for line in depends.splitlines()
             if line.strip().startswith("Depends:") and "linux-image-" in line]
    if not names:
        skip("apt-cache names no kernel package for linux-image-amd64")
    for old in glob.glob(os.path.join(work, "*.deb")):
        os.remove(old)
    got = subprocess.run(["apt-get", "download", names[0]], cwd=work,
                         capture_output=True, text=True)
    debs = glob.glob(os.path.join(work, "*.deb"))
    if got.returncode != 0 or not debs:
        skip("apt-get download %s failed: %s" % (names[0], got.stderr.strip()[-300:]))
    unpacked = os.path.join(work, "unpacked")
    shutil.rmtree(unpacked, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-x", debs[0], unpacked], check=True)
    found = glob.glob(os.path.join(unpacked, "boot/vmlinuz-*"))
    modules = glob.glob(os.path.join(
        unpacked, "lib/modules/*/kernel/drivers/input/misc/pcspkr.ko*"))
    if not found or not modules:
        fail("the kernel package holds no vmlinuz or pcspkr.ko")
    os.makedirs(kept, exist_ok=True)
    if modules[0].endswith(".xz"):
        with open(speaker, "wb") as f:
            subprocess.run(["xz", "-dc", modules[0]], stdout=f, check=True)
    else:
        shutil.copy(modules[0], speaker)
    shutil.copy(found[0], vmlinuz)
    # The package (70 MB) and its modules (400 MB): 8 MB is all a run needs.
    shutil.rmtree(unpacked)
    os.remove(debs[0])
    return vmlinuz, speaker


# ---- the initramfs ---------------------------------------------------------------

INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev; mount -t tmpfs tmp /tmp
export PATH=/bin:/usr/bin HOME=/tmp TERM=linux LANG=C.UTF-8
insmod /lib/modules/pcspkr.ko
stty -F /dev/ttyS0 -echo
printf '\033[H\033[2J' > /dev/tty1
echo "READY" > /dev/ttyS0
while read -r line; do sh -c "$line"; done < /dev/ttyS0 > /dev/ttyS0 2>&1
poweroff -f
"""


class Cpio:
    """A newc archive written without privileges: device nodes included."""

    def __init__(self):
        self.data = bytearray()
        self.inode = 1
        self.dirs = set()

    def entry(self, name, mode, body=b"", rdev=(0, 0)):
        header = "070701" + "".join("%08X" % v for v in (
            self.inode, mode, 0, 0, 1, 0, len(body), 0, 0, rdev[0], rdev[1],
            len(name) + 1, 0))
        self.inode += 1
        self.data += header.encode() + name.encode() + b"\0"
        self.data += b"\0" * (-len(self.data) % 4)
        self.data += body
        self.data += b"\0" * (-len(self.data) % 4)

    def directory(self, name):
        parts = name.strip("/").split("/")
        for i in range(1, len(parts) + 1):
            path = "/".join(parts[:i])
            if path and path not in self.dirs:
                self.dirs.add(path)
                self.entry(path, stat.S_IFDIR | 0o755)

    def file(self, name, body, mode=0o755):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self.entry(name, stat.S_IFREG | mode, body)

    def host_file(self, path, name=None):
        with open(path, "rb") as f:
            self.file(name or path, f.read(), stat.S_IMODE(os.stat(path).st_mode))

    def host_tree(self, top):
        for folder, _, files in os.walk(top):
            self.directory(folder)
            for f in files:
                self.host_file(os.path.join(folder, f))

    def close(self):
        self.entry("TRAILER!!!", 0)
        return bytes(self.data)


def libraries(program):
    found = []
    for line in subprocess.run(["ldd", program], capture_output=True, text=True).stdout.splitlines():
        for word in line.split():
            if word.startswith("/"):
                found.append(word)
    return found


def initramfs(lxconfig, speaker, folder):
    stripped = os.path.join(folder, "lxconfig")
    subprocess.run(["strip", "-o", stripped, lxconfig], check=True)
    archive = Cpio()
    for name in ("dev", "proc", "sys", "tmp", "usr/bin", "lib/modules"):
        archive.directory(name)
    archive.entry("dev/console", stat.S_IFCHR | 0o600, rdev=(5, 1))
    archive.file("init", INIT.encode())
    archive.host_file("/bin/busybox", "bin/busybox")
    archive.host_file(stripped, "usr/bin/lxconfig")
    tools = [shutil.which(t) for t in ("kbd_mode", "setpriv")]
    if None in tools:
        fail("kbd_mode (kbd) and setpriv (util-linux) are needed")
    for tool in tools:
        archive.host_file(tool, "usr/bin/" + os.path.basename(tool))
    for program in [stripped] + tools:
        for library in libraries(program):
            if library.lstrip("/") not in archive.dirs:
                archive.host_file(os.path.realpath(library), library)
    archive.host_file(speaker, "lib/modules/pcspkr.ko")
    archive.host_tree("/usr/lib/locale/C.utf8")
    archive.host_file("/lib/terminfo/l/linux")
    path = os.path.join(folder, "initrd.cpio.gz")
    with open(path, "wb") as f:
        f.write(gzip.compress(archive.close(), 1))
    return path


# ---- the machine -----------------------------------------------------------------


def connect(path, deadline):
    while True:
        try:
            s = socket.socket(socket.AF_UNIX)
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                fail("QEMU never opened " + path)
            time.sleep(0.05)


class Machine:
    def __init__(self, folder, vmlinuz, initrd):
        self.folder = folder
        self.wav = os.path.join(folder, "bell.wav")
        self.log = open(os.path.join(folder, "qemu.log"), "wb")
        qemu = shutil.which("qemu-system-x86_64")
        if qemu is None:
            skip("qemu-system-x86_64 is not installed")
        self.process = subprocess.Popen([
            qemu, "-accel", "tcg", "-m", "256", "-display", "none", "-vga", "std",
            "-no-reboot", "-kernel", vmlinuz, "-initrd", initrd,
            "-append", "console=ttyS0 quiet panic=-1",
            "-monitor", "unix:%s/mon.sock,server=on,wait=off" % folder,
            "-chardev", "socket,id=s0,path=%s/ser.sock,server=on,wait=off" % folder,
            "-serial", "chardev:s0",
            "-audiodev", "wav,id=snd0,path=" + self.wav, "-machine", "pc,pcspk-audiodev=snd0",
        ], stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + TIMEOUT_S
        time.sleep(0.2)
        if self.process.poll() is not None:
            skip("QEMU cannot run here: " + open(self.log.name, errors="replace").read()[-300:])
        self.serial = connect(folder + "/ser.sock", deadline)
        self.monitor = connect(folder + "/mon.sock", deadline)
        self.serial_bytes = b""
        self.marker = 0
        self.read_serial_until(b"READY", TIMEOUT_S * 2)  # boot: 6-22 s measured
        self.monitor_reply()

    def read_serial_until(self, marker, timeout_s=TIMEOUT_S):
        deadline = time.monotonic() + timeout_s
        while marker not in self.serial_bytes:
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                fail("no %r on the serial line; it holds %r" % (marker, self.serial_bytes[-500:]))
            self.serial.settimeout(left)
            try:
                chunk = self.serial.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                fail("the serial line closed")
            self.serial_bytes += chunk
        before, _, self.serial_bytes = self.serial_bytes.partition(marker)
        return before

    def shell(self, line):
        """Runs `line` in the guest's control shell; its output."""
        self.marker += 1
        # The marker on a line of its own: a line ending in '&' takes no '; echo'.
        self.serial.sendall(("%s\necho __END''%d__\n" % (line, self.marker)).encode())
        return self.read_serial_until(b"__END%d__" % self.marker).decode(errors="replace")

    def monitor_reply(self):
        reply = b""
        deadline = time.monotonic() + TIMEOUT_S
        while not reply.endswith(b"(qemu) "):
            self.monitor.settimeout(max(0.01, deadline - time.monotonic()))
            chunk = self.monitor.recv(4096)
            if not chunk:
                fail("the monitor closed")
            reply += chunk
        return reply

    def key(self, name):
        self.monitor.sendall(("sendkey %s\n" % name).encode())
        self.monitor_reply()

    def cells(self):
        data = base64.b64decode("".join(self.shell("base64 /dev/vcsa1").split()))
        return data[0], data[1], data[4:]

    def attribute(self, row, column):
        _, columns, cells = self.cells()
        return cells[2 * (row * columns + column) + 1]

    def screen(self):
        """The text of tty1 (rows joined by newlines) and the cursor (x, y)."""
        data = base64.b64decode("".join(self.shell("base64 /dev/vcsa1").split()))
        rows, columns, x, y = data[0], data[1], data[2], data[3]
        # The console holds code page 437's glyphs; /dev/vcsu1 would give Unicode,
        # but the words waited for are ASCII.
        cells = data[4:4 + 2 * rows * columns:2]
        text = "\n".join(cells[r * columns:(r + 1) * columns].decode("latin-1")
                         for r in range(rows))
        return text, (x, y)

    def wait_for_text(self, text, timeout_s=TIMEOUT_S):
        deadline = time.monotonic() + timeout_s
        while True:
            screen, cursor = self.screen()
            if text in screen:
                return screen, cursor
            if time.monotonic() > deadline:
                fail("never on the screen: %r\n%s" % (text, screen))

    def wait_gone(self, text, timeout_s=TIMEOUT_S):
        deadline = time.monotonic() + timeout_s
        while True:
            screen, _ = self.screen()
            if text not in screen:
                return
            if time.monotonic() > deadline:
                fail("never went: %r\n%s" % (text, screen))

    def stop(self):
        try:
            self.serial.sendall(b"poweroff -f\n")
            self.process.wait(10)
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


# ---- the tones -------------------------------------------------------------------


def wav_samples(path):
    """The left channel of QEMU's wav (44.1 kHz, 2 channels, 16 bits)."""
    with open(path, "rb") as f:
        data = f.read()[44:]
    count = len(data) // 4
    return [struct.unpack_from("<h", data, 4 * i)[0] for i in range(count)]


RATE = 44100
WINDOW = RATE // 50  # 20 ms: 8 zero crossings of 200 Hz, 32 of 800 Hz


def pitch_hz(samples):
    crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
    return crossings / 2 / (len(samples) / RATE)


def tones(samples):
    """The speaker's sound cut into 20 ms windows, each said low (near
    200 Hz), high (near 800 Hz) or neither: a string such as "LLLL?HHH"."""
    marks = ""
    for at in range(0, len(samples) - WINDOW + 1, WINDOW):
        hz = pitch_hz(samples[at:at + WINDOW])
        marks += "L" if 150 <= hz <= 250 else "H" if 700 <= hz <= 900 else "?"
    return marks


def sounded_s(machine):
    return max(0, os.path.getsize(machine.wav) - 44) / 4 / RATE if os.path.exists(machine.wav) else 0


def wait_for_sound(machine, seconds):
    """The samples once the speaker has sounded `seconds` in all."""
    deadline = time.monotonic() + TIMEOUT_S
    while sounded_s(machine) < seconds:
        if time.monotonic() > deadline:
            fail("the speaker sounded %.2f s, not %.2f s" % (sounded_s(machine), seconds))
        time.sleep(0.05)
    return wav_samples(machine.wav)


# ---- the test --------------------------------------------------------------------

HOT_KEYS = "Primary (starting) Hot Keys"


def keyboard_mode(machine):
    return machine.shell("kbd_mode -C /dev/tty1").strip()


def start(machine):
    machine.shell("cd /tmp && setsid -c lxconfig </dev/tty1 >/dev/tty1 2>/tmp/lx.err &")


def ended(machine):
    return "lxconfig" not in machine.shell("ps -o comm")


def wait_ended(machine):
    deadline = time.monotonic() + TIMEOUT_S
    while not ended(machine):
        if time.monotonic() > deadline:
            fail("lxconfig did not end")


def to_hot_keys(machine, first_run):
    if first_run:
        machine.wait_for_text("Running LXCONFIG for first time.")
        machine.key("ret")
    machine.wait_for_text("Configuration options")
    to_menu_item(machine, 2)
    machine.key("ret")
    return machine.wait_for_text(HOT_KEYS)


MENU_ROWS = range(6, 13)  # the main menu's seven items, "Choose colors" first
MENU_COLUMN = 5  # a blank inside the bar, before the item's text


def menu_bar(machine):
    """The item the main menu's bar is on: the one row of another background."""
    _, columns, cells = machine.cells()
    colours = [cells[2 * (row * columns + MENU_COLUMN) + 1] >> 4 for row in MENU_ROWS]
    odd = [i for i, c in enumerate(colours) if colours.count(c) == 1]
    return odd[0] if len(odd) == 1 else None


def to_menu_item(machine, item):
    """Moves the bar one item at a time, each move seen before the next."""
    deadline = time.monotonic() + TIMEOUT_S
    moved_from = None
    while True:
        bar = menu_bar(machine)
        if bar == item:
            return
        if time.monotonic() > deadline:
            _, columns, cells = machine.cells()
            fail("the menu's bar never reached item %d (colours %s):\n%s" % (
                item, [cells[2 * (row * columns + MENU_COLUMN) + 1] for row in MENU_ROWS],
                machine.screen()[0]))
        if bar is not None and bar != moved_from:
            moved_from = bar
            machine.key("down" if bar < item else "up")


def press(machine, key, name):
    """Presses `key` on the hot-key page: its name must come on the page once
    more than before.  The page takes the key on the line the cursor is on
    and moves on."""
    before = machine.screen()[0].count(name)
    machine.key(key)
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        screen = machine.screen()[0]
        if screen.count(name) > before:
            return
        if time.monotonic() > deadline:
            fail("%s never named %r:\n%s" % (key, name, screen))


def scan_code_mode(machine, mode_before):
    start(machine)
    to_hot_keys(machine, first_run=True)
    if "raw" not in keyboard_mode(machine):
        fail("the console is not in its scan-code mode: " + keyboard_mode(machine))
    # The keys the console's keymap loses, each named as the PC names it.
    for key, name in [("shift_r-f1", "RShift-F1"), ("ctrl-f1", "Ctrl-F1"),
                      ("alt-f10", "Alt-F10"), ("ctrl-pgup", "Ctrl-PgUp"),
                      ("shift-f1", "LShift-F1")]:
        press(machine, key, name)
    if machine.shell("cat /sys/class/tty/tty0/active").strip() != "tty1":
        fail("Alt-F10 switched consoles")
    # Tone 1: a refused key (a plain letter).  Tone 2: the page does not close
    # while a hot key is on two lines (Alt-Q twice, on two lines one after
    # the other).  The wav holds only the time the speaker sounds.
    machine.key("x")
    wait_for_sound(machine, 0.25)
    press(machine, "alt-q", "Alt-Q")
    machine.key("alt-q")
    machine.key("esc")
    # Both tones in full: the low one's windows, then the high one's, each
    # at least 200 ms (the program's tones last 300 ms).
    deadline = time.monotonic() + TIMEOUT_S
    while True:
        samples = wait_for_sound(machine, 0.45)
        marks = tones(samples)
        low, high = marks.find("L" * 10), marks.find("H" * 10)
        if 0 <= low < high and "H" not in marks[:high] and "L" not in marks[high:]:
            break
        if time.monotonic() > deadline:
            fail("the speaker's sound, 20 ms a mark (L 200 Hz, H 800 Hz): " + marks)
        time.sleep(0.05)
    machine.wait_for_text(HOT_KEYS)  # the page stayed open
    low_hz = pitch_hz(samples[low * WINDOW:(low + 10) * WINDOW])
    high_hz = pitch_hz(samples[high * WINDOW:(high + 10) * WINDOW])
    print("tones: %.1f Hz, %.1f Hz (%s)" % (low_hz, high_hz, marks))
    if not (190 <= low_hz <= 210 and 760 <= high_hz <= 840):
        fail("the tones sounded at %.1f and %.1f Hz, not 200 and 800" % (low_hz, high_hz))
    # Three keys of their own on the three lines, then out of the page and the program.
    for key, name in [("alt-x", "Alt-X"), ("alt-y", "Alt-Y"), ("alt-z", "Alt-Z")]:
        press(machine, key, name)
    machine.key("esc")
    machine.wait_gone(HOT_KEYS)
    # The other pages, each opened from the main menu and closed with Esc.
    for item, heading in [(0, "Select a color style"), (1, "Select a word processor"),
                          (3, "Alternate Hot Keys"), (4, "Dictionary Disk")]:
        to_menu_item(machine, item)
        machine.key("ret")
        machine.wait_for_text(heading)
        machine.key("esc")
        machine.wait_gone(heading)
    machine.key("esc")
    wait_ended(machine)
    if keyboard_mode(machine) != mode_before:
        fail("after the exit the console is " + keyboard_mode(machine))
    if machine.screen()[0].strip():
        fail("the exit left the console uncleared:\n" + machine.screen()[0])
    # SIGTERM, too, puts the console back.
    start(machine)
    machine.wait_for_text("Leximor(tm)")
    if "raw" not in keyboard_mode(machine):
        fail("the second run is not in the scan-code mode")
    machine.shell("kill -TERM $(pidof lxconfig)")
    wait_ended(machine)
    if keyboard_mode(machine) != mode_before:
        fail("after SIGTERM the console is " + keyboard_mode(machine))


def without_scan_codes(machine, mode_before):
    # Another user's program on tty1, which is not its controlling terminal:
    # the console refuses it the mode, and the program reads the console's bytes.
    machine.shell("chmod 666 /dev/tty1 && mkdir -p /tmp/user && chmod 777 /tmp/user")
    machine.shell("cd /tmp/user && setsid /usr/bin/setpriv --reuid=1000 --regid=1000 --clear-groups "
                  "lxconfig </dev/tty1 >/dev/tty1 2>/tmp/user.err &")
    to_hot_keys(machine, first_run=True)
    if keyboard_mode(machine) != mode_before:
        fail("without permission the mode changed: " + keyboard_mode(machine))
    # What the console's keymap sends, as the table of its bytes names it.
    for key, name in [("shift-f3", "LShift-F3"), ("alt-x", "Alt-X"), ("ctrl-q", "Ctrl-Q")]:
        press(machine, key, name)
    # Shift-F1 comes as F11's bytes: refused with tone 1, no name on the page.
    sounded = sounded_s(machine)
    machine.key("shift-f1")
    wait_for_sound(machine, sounded + 0.25)
    if "Shift-F1" in machine.screen()[0]:
        fail("without the scan codes Shift-F1 was named")
    machine.shell("kill -TERM $(pidof lxconfig)")
    wait_ended(machine)


def main():
    lxconfig, work = sys.argv[1], os.path.abspath(sys.argv[2])
    vmlinuz, speaker = kernel(work)
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="lxconfig-console-") as folder:
        machine = Machine(folder, vmlinuz, initramfs(lxconfig, speaker, folder))
        try:
            print("booted in %.1f s" % (time.monotonic() - started))
            mode_before = keyboard_mode(machine)
            scan_code_mode(machine, mode_before)
            without_scan_codes(machine, mode_before)
            print("the program's errors: " + machine.shell("cat /tmp/lx.err /tmp/user.err").strip())
        except AssertionError:
            print("the program's errors: " + machine.shell("cat /tmp/*.err; ps").strip())
            raise
        finally:
            machine.stop()
    print("passed in %.1f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
