#!/usr/bin/env python3
"""Prints what the Ghostscript comparisons need to know of a TrueType font from fontTools:
  glyph_names.py FONT TEXT      the glyph names of TEXT's characters through the (3,1) cmap
  glyph_names.py FONT --width CS the advance width of each character of CS times 1000 /
                                unitsPerEm, one a line
"""
import sys

from fontTools.ttLib import TTFont


def main():
    font = TTFont(sys.argv[1])
    cmap = font["cmap"].getcmap(3, 1).cmap
    if sys.argv[2] == "--width":
        for c in sys.argv[3]:
            print("%.6f" % (font["hmtx"][cmap[ord(c)]][0] * 1000.0 / font["head"].unitsPerEm))
    else:
        print(" ".join(cmap[ord(c)] for c in sys.argv[2]))


if __name__ == "__main__":
    main()
