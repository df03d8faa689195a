#!/usr/bin/env python3
"""Checks every #include of the program's sources against its layers.

The core is a chain, each layer above the one below it:

    app -> toolkit -> keyboard -> screen -> pc (pc/pc.h, the machine)

A core file may include its own layer and any layer below it, never one
above.  Below the machine boundary and above the core stand the folders that
know a platform:

    pc/emulated  the emulated PC: pc.h, which it implements, and itself
    pc/dos       the real PC: pc.h, which it implements, and itself
    dos          the DOS program's host: its start-up calls the program
    settings     the headless host: the core on the emulated PC
    terminal     the Linux host: the same, and main, which picks settings
    web          the browser host: the core on the emulated PC
    windows      the Windows console host: the same

A host asks the program through its stated interface alone: of the core it
includes app/host_interface.h and the machine, pc/pc.h, nothing else.

A folder this table does not name, or an include of a folder it does not
name, fails too: a new folder is placed in the layers before it is used.

    check_includes.py SRC
"""
import pathlib
import re
import sys

CORE = ["pc", "screen", "keyboard", "toolkit", "app"]  # lowest first

MAY_INCLUDE = {layer: set(CORE[: CORE.index(layer) + 1]) for layer in CORE}
MAY_INCLUDE.update(
    {
        "pc/emulated": {"pc", "pc/emulated"},
        "pc/dos": {"pc", "pc/dos"},
        "dos": {"dos", *CORE},
        "settings": {"settings", "pc/emulated", *CORE},
        "terminal": {"terminal", "settings", "pc/emulated", *CORE},
        "web": {"web", "pc/emulated", *CORE},
        "windows": {"windows", "settings", "pc/emulated", *CORE},
    }
)

HOSTS = ["dos", "settings", "terminal", "web", "windows"]
HOST_INTERFACE = "app/host_interface.h"

SOURCE_SUFFIXES = {".cpp", ".h", ".S", ".c", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path: str) -> str:
    """The layer a path below src/ belongs to: its folder."""
    return str(pathlib.PurePosixPath(path).parent)


def problems(src: pathlib.Path):
    for file in sorted(src.rglob("*")):
        if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
            continue
        relative = file.relative_to(src).as_posix()
        layer = folder_of(relative)
        allowed = MAY_INCLUDE.get(layer)
        with open(file, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, name = match.groups()
                target = folder_of(name)
                # <...> names a library's header unless it names one of ours.
                if quote == "<" and target not in MAY_INCLUDE:
                    continue
                where = f"src/{relative}:{number}"
                if allowed is None:
                    yield f"{where}: {layer}/ is no layer (name it in {pathlib.Path(__file__).name})"
                elif target not in MAY_INCLUDE:
                    yield f"{where}: {name} is in no layer"
                elif target not in allowed:
                    yield f"{where}: {layer} includes {name}, above it"
                elif layer in HOSTS and target in CORE and target != "pc" and name != HOST_INTERFACE:
                    yield f"{where}: the host {layer} includes {name}; it asks the program through {HOST_INTERFACE} alone"


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1])
    found = list(problems(src))
    for problem in found:
        print(problem)
    if found:
        print(f"{len(found)} of the includes climb the layers")
        return 1
    print("every include of src/ stays in its layer or goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
