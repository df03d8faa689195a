"""Pictures of DOSBox's text screen turned back into 80 x 25 characters and
attributes.

Nothing about the machine's font or colours is assumed: CALIBRAT.COM, run in
the same DOSBox before the program, shows every character in attribute 07h
and a left half block (DDh) in every attribute 00h to 7Fh.  From that picture
an Atlas learns each glyph's pixels and, row by row of the character cell,
the colour each attribute gives a glyph's pixels and its background (a row
can differ: the monochrome adapter's underline).  A cell of a later picture
is then every (character, attribute) that draws exactly its pixels.

Several pairs draw the same pixels and cannot be told apart by any picture:
glyphs with the same pixels (the blanks 00h, 20h and FFh on every font), a
glyph and its inverse with foreground and background swapped (20h and DBh,
the half blocks), and any glyph whose colours come out the same.  A cell
matches when the expected pair is among those that draw it, and nothing else
is allowed for.  Attributes 80h and above blink and are not learned.
"""

import struct
import zlib

import numpy

COLUMNS, ROWS = 80, 25
CELLS = COLUMNS * ROWS
GLYPH_ATTRIBUTE = 0x07
BLANK_CELL = 256  # a blank in 07h
HALF_BLOCK = 0xDD
ATTRIBUTE_CELLS = 320  # where the half blocks in attribute 0, 1, ... start
LEARNED_ATTRIBUTES = range(0x80)


def pixels_from_xwd(data):
    """The picture as rows x columns of 0xRRGGBB, from xwd's output."""
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    if bits_per_pixel != 32:
        raise ValueError(f"xwd picture of {bits_per_pixel} bits a pixel")
    start = header_size + fields[19] * 12
    raw = numpy.frombuffer(data, dtype=">u4" if byte_order else "<u4",
                           count=height * bytes_per_line // 4, offset=start)
    return (raw.reshape(height, bytes_per_line // 4)[:, :width] & 0xFFFFFF).astype(numpy.uint32)


def write_png(pixels, path):
    height, width = pixels.shape
    rgb = numpy.zeros((height, width * 3 + 1), dtype=numpy.uint8)
    for channel, shift in enumerate((16, 8, 0)):
        rgb[:, 1 + channel::3] = (pixels >> shift) & 0xFF

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rgb.tobytes())))
        out.write(chunk(b"IEND", b""))


def cells_of(pixels):
    """The picture as 2000 cells of cell-height x cell-width pixels."""
    height, width = pixels.shape
    if height % ROWS or width % COLUMNS:
        raise ValueError(f"a picture of {width} x {height} pixels is no 80 x 25 text screen")
    h, w = height // ROWS, width // COLUMNS
    return pixels.reshape(ROWS, h, COLUMNS, w).transpose(0, 2, 1, 3).reshape(CELLS, h, w)


class CalibrationError(Exception):
    pass


class Atlas:
    def __init__(self, pixels):
        cells = cells_of(pixels)
        self.cell_height, self.cell_width = cells.shape[1:]
        self.colors = sorted(set(numpy.unique(pixels).tolist()))
        if len(self.colors) > 255:
            raise CalibrationError("more colours than a text screen has")
        index = self.indexed(pixels)
        cells = cells_of(index)

        background = numpy.unique(cells[BLANK_CELL])
        if len(background) != 1:
            raise CalibrationError("the blank cell in 07h has more than one colour")
        glyph_cells = cells[:256]
        self.glyphs = glyph_cells != background[0]  # 256 x h x w, True where the glyph draws
        foreground = numpy.unique(glyph_cells[self.glyphs])
        if len(foreground) != 1:
            raise CalibrationError("the characters in 07h show more than two colours")

        half = self.glyphs[HALF_BLOCK]
        if not (half.any(axis=1).all() and (~half).any(axis=1).all()):
            raise CalibrationError("the half block does not cover part of every pixel row")
        # Colour of the glyph's pixels and of the rest, per attribute and row.
        self.ink = numpy.zeros((256, self.cell_height), dtype=numpy.uint8)
        self.paper = numpy.zeros((256, self.cell_height), dtype=numpy.uint8)
        for attribute in LEARNED_ATTRIBUTES:
            cell = cells[ATTRIBUTE_CELLS + attribute]
            for y in range(self.cell_height):
                ink, paper = numpy.unique(cell[y][half[y]]), numpy.unique(cell[y][~half[y]])
                if len(ink) != 1 or len(paper) != 1:
                    raise CalibrationError(f"attribute {attribute:02X}h gives a row of several colours")
                self.ink[attribute, y], self.paper[attribute, y] = ink[0], paper[0]

        # Every (character, attribute) by the pixels it draws.
        self.drawings = {}
        for attribute in LEARNED_ATTRIBUTES:
            drawn = numpy.where(self.glyphs, self.ink[attribute][None, :, None],
                                self.paper[attribute][None, :, None]).astype(numpy.uint8)
            for character in range(256):
                self.drawings.setdefault(drawn[character].tobytes(), []).append((character, attribute))

    def indexed(self, pixels):
        """Each pixel as the number of its colour; 255 for a colour not learned."""
        palette = numpy.array(self.colors, dtype=numpy.uint32)
        at = numpy.searchsorted(palette, pixels).clip(0, len(palette) - 1)
        return numpy.where(palette[at] == pixels, at, 255).astype(numpy.uint8)

    def drawing(self, character, attribute):
        return numpy.where(self.glyphs[character], self.ink[attribute][:, None],
                           self.paper[attribute][:, None]).astype(numpy.uint8)

    def same_glyphs(self):
        """Groups of characters with the same pixels, and pairs of inverses."""
        by_pixels = {}
        for character in range(256):
            by_pixels.setdefault(self.glyphs[character].tobytes(), []).append(character)
        groups = [g for g in by_pixels.values() if len(g) > 1]
        inverses = []
        for character in range(256):
            other = by_pixels.get((~self.glyphs[character]).tobytes(), [])
            inverses += [(character, o) for o in other if o > character]
        return groups, inverses

    def describe(self):
        groups, inverses = self.same_glyphs()
        text = " ".join("=".join(f"{c:02X}" for c in g) for g in groups) or "none"
        pairs = " ".join(f"{a:02X}/{b:02X}" for a, b in inverses) or "none"
        return (f"cells of {self.cell_width} x {self.cell_height} pixels, {len(self.colors)} colours; "
                f"same glyphs: {text}; inverse glyphs: {pairs}")

    def decode(self, pixels):
        """For each cell, the (character, attribute) pairs that draw it; [] for none."""
        cells = cells_of(self.indexed(pixels))
        return [self.drawings.get(cells[i].tobytes(), []) for i in range(CELLS)], cells


class Expected:
    """One screen of the emulated PC: cells as (character, attribute), the cursor."""

    RECORD = 4004

    def __init__(self, record):
        self.cells = [(record[2 * i], record[2 * i + 1]) for i in range(CELLS)]
        position, shape = struct.unpack("<HH", record[4000:4004])
        self.cursor = (position >> 8, position & 0xFF)
        self.cursor_shown = (shape & 0x2000) == 0 and (shape >> 8) <= (shape & 0xFF)

    @classmethod
    def read_all(cls, path):
        with open(path, "rb") as f:
            data = f.read()
        if len(data) % cls.RECORD:
            raise ValueError(f"{path}: not a whole number of screens")
        return [cls(data[i:i + cls.RECORD]) for i in range(0, len(data), cls.RECORD)]


def differences(atlas, decoded, indexed_cells, expected):
    """The cells (row, column) where the picture cannot be the expected screen.

    Where the emulated PC shows the cursor, its cell is allowed pixel rows lit
    all across in its foreground colour: the blinking cursor, in whatever
    phase the picture caught it.  Where it hides the cursor, none is allowed."""
    wrong = []
    cursor_cell = expected.cursor[0] * COLUMNS + expected.cursor[1]
    for i, want in enumerate(expected.cells):
        if want in decoded[i]:
            continue
        character, attribute = want
        if i == cursor_cell and expected.cursor_shown and attribute in LEARNED_ATTRIBUTES:
            got, drawn = indexed_cells[i], atlas.drawing(character, attribute)
            lit = (got == atlas.ink[attribute][:, None]).all(axis=1)
            if ((got == drawn).all(axis=1) | lit).all():
                continue
        wrong.append((i // COLUMNS, i % COLUMNS))
    return wrong


def screen_text(cells):
    """Characters (code page 437 as Unicode) and attributes, a row of each per screen row."""
    lines = []
    for row in range(ROWS):
        part = cells[row * COLUMNS:(row + 1) * COLUMNS]
        lines.append("".join(cp437(c) for c, _ in part) + "  |" + " ".join(f"{a:02X}" for _, a in part))
    return "\n".join(lines) + "\n"


def cp437(character):
    if character in (0, 0xFF):
        return " "
    if character < 0x20:
        return "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
               "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"[character - 1]
    if character == 0x7F:
        return "\u2302"
    return bytes([character]).decode("cp437")


def decoded_cells(decoded):
    """One pair a cell for the record: the first that draws it, (3Fh '?', 0) where none does."""
    return [pairs[0] if pairs else (0x3F, 0) for pairs in decoded]
