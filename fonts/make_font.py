#!/usr/bin/python3
"""Turns the hand-drawn glyph source into the Zebrin Atari TrueType font.

Usage: /usr/bin/python3 fonts/make_font.py fonts/atari8.txt fonts/ZebrinAtari.ttf

Every lit cell becomes a square of CELL units; the em is eight cells, so at a pixel size of 8
one cell is one screen pixel. Needs the fontforge module (Debian: python3-fontforge). The build
does not run this: the generated font is kept beside it.
"""

import os
import re
import sys

CELL = 128
SIDE = 8
ASCENT_ROWS = 7
EM = SIDE * CELL
ASCENT = ASCENT_ROWS * CELL
DESCENT = EM - ASCENT
FIRST_CODE = 0x20
LAST_CODE = 0x80

FAMILY = "Zebrin Atari"
POSTSCRIPT_NAME = "ZebrinAtari"
NOTICE = "Zebrin Atari: drawn for Zebrin; free to use with it"
VERSION = "1.0"

# Code points a glyph is reached by besides its own code. The Atari's own shapes also sit
# where Unicode has their meaning; 0x80 has no printable code point of its own, so it goes where
# the ANSI code page shows that byte (the euro sign) and at a private-use point.
EXTRA_CODE_POINTS = {
    0x60: [0x2666],
    0x7B: [0x2660],
    0x7D: [0x21B0],
    0x7E: [0x25C0],
    0x7F: [0x25B6],
}
INVERSE_HEART_CODE = 0x80
INVERSE_HEART_CODE_POINTS = [0x20AC, 0xE080]
HEART_CODE_POINT = 0x2665

HEADER = re.compile(r"^# 0x([0-9A-Fa-f]{2})(?:\s.*)?$")
ROW = re.compile(r"^[#.]{%d}$" % SIDE)

# The head table's dates; fixed so the same source always gives the same bytes.
FIXED_DATE_EPOCH = "1704067200"


def read_glyphs(path):
    """Returns {code: [row strings]} after checking every code is drawn once, in order."""
    glyphs = {}
    current = None
    with open(path, encoding="ascii") as source:
        for number, raw in enumerate(source, start=1):
            line = raw.rstrip("\r\n")
            header = HEADER.match(line)
            if header:
                current = int(header.group(1), 16)
                expected = FIRST_CODE + len(glyphs)
                if current != expected:
                    sys.exit(f"{path}:{number}: glyph 0x{current:02X} where 0x{expected:02X} is due")
                glyphs[current] = []
            elif line == "" or line.startswith("# "):
                continue
            elif ROW.match(line):
                if current is None or len(glyphs[current]) == SIDE:
                    sys.exit(f"{path}:{number}: row outside a glyph of {SIDE} rows")
                glyphs[current].append(line)
            else:
                sys.exit(f"{path}:{number}: not a header, comment or row: {line!r}")
    if len(glyphs) != LAST_CODE - FIRST_CODE + 1:
        sys.exit(f"{path}: glyphs 0x{FIRST_CODE:02X} to 0x{LAST_CODE:02X} are not all there")
    for code, rows in glyphs.items():
        if len(rows) != SIDE:
            sys.exit(f"{path}: glyph 0x{code:02X} has {len(rows)} rows")
    return glyphs


def inverted(rows):
    return ["".join("." if cell == "#" else "#" for cell in row) for row in rows]


def draw(glyph, rows):
    pen = glyph.glyphPen()
    for r, row in enumerate(rows):
        top = (ASCENT_ROWS - r) * CELL
        for c, cell in enumerate(row):
            if cell != "#":
                continue
            left = c * CELL
            pen.moveTo((left, top - CELL))
            pen.lineTo((left, top))
            pen.lineTo((left + CELL, top))
            pen.lineTo((left + CELL, top - CELL))
            pen.closePath()
    pen = None
    glyph.removeOverlap()
    # Merging the squares leaves points midway along straight edges; every real corner lies a
    # whole cell off any such line, so a one-unit tolerance only drops the midway ones.
    glyph.simplify(1, ("mergelines",))
    glyph.round()
    glyph.correctDirection()
    glyph.width = EM


def add_glyph(font, name, code_points, rows):
    glyph = font.createChar(code_points[0], name)
    if len(code_points) > 1:
        glyph.altuni = tuple((cp, -1, 0) for cp in code_points[1:])
    draw(glyph, rows)


def set_metrics(font):
    font.em = EM
    font.ascent = ASCENT
    font.descent = DESCENT
    font.hhea_ascent, font.hhea_ascent_add = ASCENT, False
    font.hhea_descent, font.hhea_descent_add = -DESCENT, False
    font.hhea_linegap = 0
    font.os2_typoascent, font.os2_typoascent_add = ASCENT, False
    font.os2_typodescent, font.os2_typodescent_add = -DESCENT, False
    font.os2_typolinegap = 0
    font.os2_winascent, font.os2_winascent_add = ASCENT, False
    font.os2_windescent, font.os2_windescent_add = DESCENT, False
    font.os2_use_typo_metrics = True
    # Proportion 9: monospaced.
    font.os2_panose = (2, 0, 5, 9, 0, 0, 0, 0, 0, 0)


def set_names(font):
    font.familyname = FAMILY
    font.fullname = FAMILY
    font.fontname = POSTSCRIPT_NAME
    font.weight = "Regular"
    font.version = VERSION
    font.copyright = NOTICE
    for key, value in (("SubFamily", "Regular"), ("License", NOTICE)):
        font.appendSFNTName("English (US)", key, value)


def main(argv):
    if len(argv) != 3:
        sys.exit(f"usage: {argv[0]} GLYPH_SOURCE OUTPUT_TTF")
    glyphs = read_glyphs(argv[1])

    os.environ.setdefault("SOURCE_DATE_EPOCH", FIXED_DATE_EPOCH)
    import fontforge

    font = fontforge.font()
    font.encoding = "UnicodeFull"
    set_metrics(font)
    set_names(font)

    notdef = font.createChar(-1, ".notdef")
    notdef.width = EM

    for code, rows in glyphs.items():
        if code == INVERSE_HEART_CODE:
            add_glyph(font, "heart.inverse", INVERSE_HEART_CODE_POINTS, rows)
            add_glyph(font, "heart", [HEART_CODE_POINT], inverted(rows))
        else:
            add_glyph(font, fontforge.nameFromUnicode(code), [code] + EXTRA_CODE_POINTS.get(code, []),
                      rows)

    font.generate(argv[2], flags=("no-FFTM-table", "omit-instructions"))


if __name__ == "__main__":
    main(sys.argv)
