"""The addresses of LXCONFIG.COM's symbols, read from its linked ELF with nm."""

import subprocess


def symbols(elf, nm="nm"):
    """{name: address} of every symbol nm lists with an address."""
    listing = subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3:
            found[fields[2]] = int(fields[0], 16)
    return found
