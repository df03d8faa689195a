#!/usr/bin/env python3
"""Checks that LXCONFIG.COM runs nothing but 8086 instructions until it knows
the processor: from _start to processor_known, every instruction the linked
image holds, on the paths to the refusals too, must be one an 8086 has.

    check_8086_entry.py --elf lxconfig.elf [--objdump objdump]

Fails on an operand-size or address-size prefix (66h, 67h), an FS or GS
prefix (64h, 65h), a two-byte opcode (0Fh: the 80286 and later), the 80186
additions (PUSHA, POPA, BOUND, PUSH and IMUL with immediates, INS, OUTS,
shifts by an immediate count, ENTER, LEAVE), and on a jump that leaves the
stretch for anywhere but processor_known.
"""

import argparse
import re
import subprocess
import sys

import elf_symbols

# Prefixes an 8086 knows: segment overrides ES, CS, SS, DS; LOCK; REPNE; REP.
PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
# clang-format off
NOT_8086 = {
    0x0F: "two-byte opcode (80286 and later)",
    0x60: "PUSHA (80186)", 0x61: "POPA (80186)", 0x62: "BOUND (80186)", 0x63: "ARPL (80286)",
    0x64: "FS prefix (80386)", 0x65: "GS prefix (80386)",
    0x66: "operand-size prefix (80386)", 0x67: "address-size prefix (80386)",
    0x68: "PUSH immediate (80186)", 0x69: "IMUL immediate (80186)",
    0x6A: "PUSH immediate (80186)", 0x6B: "IMUL immediate (80186)",
    0x6C: "INS (80186)", 0x6D: "INS (80186)", 0x6E: "OUTS (80186)", 0x6F: "OUTS (80186)",
    0xC0: "shift by immediate (80186)", 0xC1: "shift by immediate (80186)",
    0xC8: "ENTER (80186)", 0xC9: "LEAVE (80186)",
}
# clang-format on
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(.*)$")
JUMP = re.compile(r"^(j\w+|call\w*|loop\w*)\s+([0-9a-f]+)\b")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--elf", required=True)
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--nm", default="nm")
    args = parser.parse_args()

    addresses = elf_symbols.symbols(args.elf, args.nm)
    missing = {"_start", "processor_known"} - addresses.keys()
    if missing:
        sys.exit(f"the image has no symbol {' '.join(sorted(missing))}")
    start, known = addresses["_start"], addresses["processor_known"]
    listing = subprocess.run(
        [args.objdump, "-d", "-M", "i8086", f"--start-address={start}", f"--stop-address={known}",
         args.elf], check=True, capture_output=True, text=True).stdout

    faults, count, expected_address = [], 0, start
    for line in listing.splitlines():
        match = INSTRUCTION.match(line)
        if not match:
            continue
        address = int(match.group(1), 16)
        code = [int(b, 16) for b in match.group(2).split()]
        text = match.group(3).strip()
        if address != expected_address:
            faults.append(f"{address:04x}: a gap or overlap in the disassembly before it")
        expected_address = address + len(code)
        count += 1
        # The first byte that is not an 8086 prefix is the opcode.
        for byte in code:
            if byte in NOT_8086:
                faults.append(f"{address:04x}: {text}: {NOT_8086[byte]}")
                break
            if byte not in PREFIXES_8086:
                break
        mnemonic = text.split()[0] if text else ""
        if mnemonic.startswith(("j", "call", "loop", "ret", "iret")):
            jump = JUMP.match(text)
            target = int(jump.group(2), 16) if jump else None
            if target is None or not start <= target <= known:
                faults.append(f"{address:04x}: {text}: goes where the check cannot follow")
    if expected_address != known:
        faults.append(f"the disassembly ends at {expected_address:04x}, not at processor_known {known:04x}")
    if count == 0:
        faults.append("no instruction between _start and processor_known")
    if faults:
        print("8086 code expected before the processor is known:\n  " + "\n  ".join(faults))
        return 1
    print(f"{count} instructions from {start:04x} to {known:04x}, all of them 8086 instructions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
