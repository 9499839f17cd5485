#!/usr/bin/env python3
"""What the glyph-by-glyph Ghostscript comparisons show of a TrueType font, from fontTools: one
line "GLYPH TEXT" per cell, GLYPH being the glyph number that Ghostscript's reading of the
TrueType file draws for the cell.
  glyph_cells.py names FONT   every glyph with the name the glyph list's convention gives it:
                              .notdef for glyph 0, else the list's name of the lowest value of
                              the (3,1) cmap that reaches the glyph ("uniXXXX" where the list has
                              none), else "g" and the glyph number
  glyph_cells.py sjis FONT    every character of the (3,1) cmap that Shift_JIS codes in two
                              bytes, with those bytes in hexadecimal
  glyph_cells.py codes FONT   every code 0x21 to 0x7E of the (3,1) cmap, in hexadecimal
"""
import sys

from fontTools import agl
from fontTools.ttLib import TTFont


def main():
    mode, path = sys.argv[1], sys.argv[2]
    font = TTFont(path)
    cmap = font["cmap"].getcmap(3, 1).cmap
    gid = {code: font.getGlyphID(name) for code, name in cmap.items()}
    if mode == "names":
        lowest = {}
        for code in sorted(gid):
            lowest.setdefault(gid[code], code)
        for g in range(len(font.getGlyphOrder())):
            if g == 0:
                name = ".notdef"
            elif g in lowest:
                name = agl.UV2AGL.get(lowest[g], "uni%04X" % lowest[g])
            else:
                name = "g%d" % g
            print(g, name)
    elif mode == "sjis":
        for code in sorted(gid):
            try:
                sjis = chr(code).encode("shift_jis")
            except UnicodeEncodeError:
                continue
            if len(sjis) == 2:
                print(gid[code], sjis.hex())
    elif mode == "codes":
        for code in range(0x21, 0x7F):
            if code in gid:
                print(gid[code], "%02x" % code)
    else:
        sys.exit("glyph_cells.py: unknown mode " + mode)


if __name__ == "__main__":
    main()
