#!/usr/bin/env python3
"""Checks that every software interrupt the compiled code of LXCONFIG.COM
makes goes through the machine's wrapper, which keeps what BIOSes, DOS and
resident programs may lose: each INT after the start-up code must stand
between the wrapper's saves (EBP, ESI, EDI, DS, ES, FS, then carry cleared)
and its restores (the same, then the upper half of ESP cleared and the
direction flag cleared), with nothing else in between.

    check_interrupts.py --elf lxconfig.elf [--objdump objdump] [--nm nm]
"""

import argparse
import re
import subprocess
import sys

import elf_symbols

BEFORE = ["push %ebp", "push %esi", "push %edi", "push %ds", "push %es", "push %fs", "clc"]
AFTER = ["pop %fs", "pop %es", "pop %ds", "pop %edi", "pop %esi", "pop %ebp", "movzwl %sp,%esp", "cld"]
VECTORS = {0x10: "BIOS video", 0x16: "BIOS keyboard", 0x21: "DOS"}
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*(.*)$")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--elf", required=True)
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--nm", default="nm")
    args = parser.parse_args()

    compiled_from = elf_symbols.symbols(args.elf, args.nm).get("start_up_end")
    if compiled_from is None:
        sys.exit("the image has no symbol start_up_end")
    listing = subprocess.run([args.objdump, "-d", "-M", "i8086", "-j", ".text", args.elf],
                             check=True, capture_output=True, text=True).stdout
    code = []
    for line in listing.splitlines():
        match = INSTRUCTION.match(line)
        if match and match.group(2):
            code.append((int(match.group(1), 16), " ".join(match.group(2).split())))

    faults, seen = [], set()
    for i, (address, text) in enumerate(code):
        if address < compiled_from or not text.startswith("int "):
            continue
        vector = int(text.split("$")[1], 16)
        seen.add(vector)
        before = [t for _, t in code[max(0, i - len(BEFORE)):i]]
        after = [t for _, t in code[i + 1:i + 1 + len(AFTER)]]
        if before != BEFORE or after != AFTER:
            faults.append(f"{address:04x}: {text} outside the wrapper: before it {before}, after it {after}")
    missing = [f"{v:02X}h ({name})" for v, name in VECTORS.items() if v not in seen]
    if missing:
        faults.append("no INT found for " + ", ".join(missing))
    if faults:
        print("\n".join(faults))
        return 1
    print(f"every INT of the compiled code ({', '.join(f'{v:02X}h' for v in sorted(seen))}) is wrapped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
