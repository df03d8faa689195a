#!/usr/bin/env python3
"""The layer check holds each host to the program's interface: a copy of src/
with an include of toolkit/menu.h planted in one file of each host fails,
naming that file and line, while the copy as it stands passes.

    planted_include_test.py CHECK_INCLUDES SRC
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

PLANTED = '#include "toolkit/menu.h"\n'


def check(checker, src):
    run = subprocess.run([sys.executable, "-B", checker, str(src)], capture_output=True, text=True)
    return run.returncode, run.stdout


def main():
    checker, src = sys.argv[1], pathlib.Path(sys.argv[2])
    sys.dont_write_bytecode = True  # nothing left beside the checker
    sys.path.insert(0, str(pathlib.Path(checker).parent))
    hosts = __import__("check_includes").HOSTS
    failures = 0
    with tempfile.TemporaryDirectory(prefix="lxconfig-layers-") as work:
        copy = pathlib.Path(work) / "src"
        shutil.copytree(src, copy)
        code, out = check(checker, copy)
        if code != 0:
            print(f"FAIL: the copy as it stands fails:\n{out}")
            return 1
        for host in hosts:
            files = sorted((copy / host).glob("*.cpp"))
            if not files:
                continue  # a host this build tree does not have
            file = files[0]
            original = file.read_text(encoding="utf-8")
            lines = original.splitlines(keepends=True)
            # After the file's first include, where a careless edit would put it.
            at = next((i + 1 for i, line in enumerate(lines) if line.startswith("#include")), 0)
            file.write_text("".join(lines[:at] + [PLANTED] + lines[at:]), encoding="utf-8")
            where = f"src/{file.relative_to(copy).as_posix()}:{at + 1}:"
            code, out = check(checker, copy)
            file.write_text(original, encoding="utf-8")
            if code == 1 and any(line.startswith(where) and "toolkit/menu.h" in line
                                 for line in out.splitlines()):
                print(f"ok    {where} refused")
            else:
                print(f"FAIL: {where} planted, the check gave {code}:\n{out}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
