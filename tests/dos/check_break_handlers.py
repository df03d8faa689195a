#!/usr/bin/env python3
"""Runs the start-up code of LXCONFIG.COM in an x86 interpreter, up to the
program's own code, with a small DOS of its own, and then each handler the
start-up installed: the critical-error handler (INT 24h) must answer Fail
(AL = 3) and return; the Ctrl-C handler (INT 23h) must return with every
register and flag as it found them, so that DOS carries on with the call.

    check_break_handlers.py --com LXCONFIG.COM --elf lxconfig.elf [--nm nm]

Exit status: 0 passed, 1 failed, 77 the interpreter (python3-unicorn) cannot be
imported: missing, or missing a module it imports itself.
"""

import argparse
import sys

import elf_symbols

try:
    import unicorn
    from unicorn import x86_const as x86
except ImportError as error:
    # Debian's python3-unicorn imports modules it does not depend on: say
    # which import failed, not only that the interpreter is unusable.
    if error.name == "unicorn":
        print("python3-unicorn missing")
    else:
        print(f"python3-unicorn cannot be imported: {error}")
    sys.exit(77)

SEGMENT = 0x1000  # where the PSP stands; the image at SEGMENT:0100h
TOP_OF_MEMORY = 0x9FFF  # PSP:0002, the paragraph after the program's block
RETURN_STUB = 0x0500  # 0000:0500, a HLT that the handlers return to
STACK = 0x7000  # 0000:7000 down, for the handler runs


def linear(segment, offset):
    return (segment << 4) + offset


class Dos:
    """INT 21h as far as the start-up code needs it; every other interrupt fails the run."""

    def __init__(self):
        self.vectors = {}
        self.unexpected = []

    def interrupt(self, uc, number, _data):
        ax = uc.reg_read(x86.UC_X86_REG_AX)
        function = ax >> 8
        flags = uc.reg_read(x86.UC_X86_REG_EFLAGS) & ~1
        if number == 0x21 and function == 0x25:  # set interrupt vector AL to DS:DX
            self.vectors[ax & 0xFF] = (uc.reg_read(x86.UC_X86_REG_DS),
                                       uc.reg_read(x86.UC_X86_REG_DX))
        elif number == 0x21 and function == 0x4A:  # resize the program's block
            pass
        else:
            self.unexpected.append("INT %02Xh AX=%04Xh" % (number, ax))
            uc.emu_stop()
        uc.reg_write(x86.UC_X86_REG_EFLAGS, flags)


def run_handler(uc, vector, registers):
    """Calls the handler as an INT would and runs it until it returns; the
    registers and flags it returns with."""
    segment, offset = vector
    flags = 0x0202 | 0x0001  # interrupts on, carry set: a flag to keep
    sp = STACK - 6
    frame = [RETURN_STUB & 0xFFFF, 0x0000, flags]  # IP, CS, FLAGS as INT pushes them
    uc.mem_write(sp, b"".join(word.to_bytes(2, "little") for word in frame))
    uc.reg_write(x86.UC_X86_REG_SS, 0)
    uc.reg_write(x86.UC_X86_REG_SP, sp)
    uc.reg_write(x86.UC_X86_REG_EFLAGS, 0x0002)  # INT clears IF and TF
    for register, value in registers.items():
        uc.reg_write(register, value)
    uc.reg_write(x86.UC_X86_REG_CS, segment)
    uc.reg_write(x86.UC_X86_REG_IP, offset)
    uc.emu_start(linear(segment, offset), RETURN_STUB, count=100)
    returned = {register: uc.reg_read(register) for register in registers}
    returned["flags"] = uc.reg_read(x86.UC_X86_REG_EFLAGS) & 0x0FD5
    returned["sp"] = uc.reg_read(x86.UC_X86_REG_SP)
    returned["at"] = linear(uc.reg_read(x86.UC_X86_REG_CS), uc.reg_read(x86.UC_X86_REG_IP))
    return returned, flags & 0x0FD5


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--com", required=True)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--nm", default="nm")
    args = parser.parse_args()
    image = open(args.com, "rb").read()
    program_entry = elf_symbols.symbols(args.elf, args.nm).get("dos_main")
    if program_entry is None:
        sys.exit("the image has no symbol dos_main")

    uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
    uc.mem_map(0, 0x100000)
    uc.mem_write(linear(SEGMENT, 0x100), image)
    uc.mem_write(linear(SEGMENT, 0), b"\xCD\x20" + TOP_OF_MEMORY.to_bytes(2, "little"))
    uc.mem_write(RETURN_STUB, b"\xF4")
    dos = Dos()
    uc.hook_add(unicorn.UC_HOOK_INTR, dos.interrupt)
    for register in (x86.UC_X86_REG_CS, x86.UC_X86_REG_DS, x86.UC_X86_REG_ES, x86.UC_X86_REG_SS):
        uc.reg_write(register, SEGMENT)
    uc.reg_write(x86.UC_X86_REG_SP, 0xFFFE)
    uc.emu_start(linear(SEGMENT, 0x100), linear(SEGMENT, program_entry), count=200000)

    failures = []
    at = linear(uc.reg_read(x86.UC_X86_REG_CS), uc.reg_read(x86.UC_X86_REG_IP))
    if dos.unexpected:
        failures.append("the start-up code called " + ", ".join(dos.unexpected))
    elif at != linear(SEGMENT, program_entry):
        failures.append("the start-up code stopped at %05Xh, not at the program's entry" % at)
    for vector in (0x23, 0x24):
        if dos.vectors.get(vector, (None,))[0] != SEGMENT:
            failures.append("INT %02Xh is not pointed into the program: %s" % (vector, dos.vectors.get(vector)))
    if failures:
        print("\n".join(failures))
        return 1

    # A critical error: AH bit 7 clear (a disk), a write error on drive A;
    # DI the error code, BP:SI the device header.
    markers = {x86.UC_X86_REG_AX: 0x0100, x86.UC_X86_REG_BX: 0x1234, x86.UC_X86_REG_CX: 0x5678,
               x86.UC_X86_REG_DX: 0x9ABC, x86.UC_X86_REG_SI: 0x1111, x86.UC_X86_REG_DI: 0x0000,
               x86.UC_X86_REG_BP: 0x2222, x86.UC_X86_REG_DS: 0x3333, x86.UC_X86_REG_ES: 0x4444}
    returned, flags = run_handler(uc, dos.vectors[0x24], markers)
    if returned["at"] != RETURN_STUB or returned["sp"] != STACK:
        failures.append("INT 24h did not return as an IRET: at %05Xh, SP %04Xh" % (returned["at"], returned["sp"]))
    if returned[x86.UC_X86_REG_AX] & 0xFF != 3:
        failures.append("INT 24h answered AL=%d, not 3 (fail)" % (returned[x86.UC_X86_REG_AX] & 0xFF))
    changed = [r for r in markers if r != x86.UC_X86_REG_AX and returned[r] != markers[r]]
    if changed or returned[x86.UC_X86_REG_AX] >> 8 != 0x01:
        failures.append("INT 24h changed registers it should keep")

    # Ctrl-C: everything as it was, the call goes on.
    returned, flags = run_handler(uc, dos.vectors[0x23], markers)
    if returned["at"] != RETURN_STUB or returned["sp"] != STACK:
        failures.append("INT 23h did not return as an IRET: at %05Xh, SP %04Xh" % (returned["at"], returned["sp"]))
    if any(returned[r] != markers[r] for r in markers) or returned["flags"] != flags:
        failures.append("INT 23h changed the registers or flags: DOS would not carry on alike")

    if failures:
        print("\n".join(failures))
        return 1
    print("INT 24h at %04X:%04X answers fail; INT 23h at %04X:%04X ignores Ctrl-C"
          % (dos.vectors[0x24] + dos.vectors[0x23]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
