#!/usr/bin/env python3
"""Checks that the deepest call chain of LXCONFIG.COM fits its stack.

DOS gives a .COM no guard below its stack: an overflow runs silently into the
program's data.  The compiler's call graphs (.ci files, -fcallgraph-info=su)
give every function's frame and its calls; the deepest chain from dos_main
plus a reserve for the interrupt handlers that run on the same stack must fit
between __stack_bottom and __stack_top.

An indirect call (a page of the main menu, a menu hook, a key-table action)
is taken to reach whichever of the functions that nothing calls directly
gives the deepest chain, but for those already on the chain: the program
calls nothing again from inside itself.  That is more than it can do, never
less.
"""

import argparse
import glob
import os
import re
import subprocess
import sys

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)" \}')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
FRAME = re.compile(r"\\n(\d+) bytes \((static|dynamic,bounded)\)")
INDIRECT = "__indirect_call"
RETURN_ADDRESS = 4  # calll pushes EIP


def read_graphs(folder):
    frames, calls, names = {}, {}, {}
    files = glob.glob(os.path.join(folder, "**", "*.ci"), recursive=True)
    if not files:
        raise SystemExit(f"no call graphs (.ci) under {folder}")
    for path in files:
        with open(path) as graph:
            for line in graph:
                node = NODE.search(line)
                if node:
                    title, label = node.groups()
                    names[title] = label.split("\\n")[0]
                    frame = FRAME.search(label)
                    if frame:
                        frames[title] = max(frames.get(title, 0), int(frame.group(1)))
                    elif "bytes" in label:
                        raise SystemExit(f"{names[title]}: a stack frame of unbounded size")
                    continue
                edge = EDGE.search(line)
                if edge:
                    calls.setdefault(edge.group(1), set()).add(edge.group(2))
    return frames, calls, names


def deepest_chain(entry, frames, calls, names):
    called = {callee for callees in calls.values() for callee in callees}
    indirect_targets = [f for f in frames if f not in called and f != entry]
    known = {}

    def depth(function, path, indirect_hops):
        """The deepest chain from `function`, or None when it can only
        come back to a function of `path` through an indirect call."""
        if function in path:
            if any(hop >= path.index(function) for hop in indirect_hops):
                return None
            chain = " -> ".join(names.get(f, f) for f in path + (function,))
            raise SystemExit(f"recursion, no bound on the stack: {chain}")
        key = (function, path, indirect_hops)
        if key in known:
            return known[key]
        below_path = path + (function,)
        best = (0, [])
        for callee in sorted(calls.get(function, ())):
            if callee == INDIRECT:
                hops = indirect_hops + (len(path),)
                targets = indirect_targets
            else:
                hops = indirect_hops
                targets = [callee]
            for target in targets:
                below = depth(target, below_path, hops)
                if below is not None and below[0] > best[0]:
                    best = below
        known[key] = (frames.get(function, 0) + RETURN_ADDRESS + best[0],
                      [names.get(function, function)] + best[1])
        return known[key]

    return depth(entry, (), ())


def symbol(nm, elf, name):
    for line in subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    raise SystemExit(f"{elf} has no {name}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objects", required=True)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--reserve", type=int, required=True,
                        help="bytes kept for the BIOS, DOS and hardware interrupts")
    args = parser.parse_args()

    frames, calls, names = read_graphs(args.objects)
    used, chain = deepest_chain("dos_main", frames, calls, names)
    stack = symbol(args.nm, args.elf, "__stack_top") - symbol(args.nm, args.elf, "__stack_bottom")
    print(f"deepest chain {used} bytes + {args.reserve} for interrupts; the stack is {stack} bytes:")
    print("  " + "\n  ".join(chain))
    if used + args.reserve > stack:
        print("the stack is too small")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
