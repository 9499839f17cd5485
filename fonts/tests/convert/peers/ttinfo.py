#!/usr/bin/env python3
"""fontTools' reading of TrueType fonts, as the font reader's peer test compares it.

For each font given, prints:
  font PATH
  names HEX HEX HEX HEX HEX HEX   name IDs 6, 4, 3, 0, 5, 1 with the reader's fall-backs (see
                                  below), each as hexadecimal bytes ("-" for empty)
  glyphs N                        maxp numGlyphs
  loca O0 O1 ...                  the glyph offsets
  post NAME...                    the glyph order from the post table ("post-renamed" instead
                                  when fontTools had to rename repeated names)
  cmap31 CODE:GLYPH ...           the (3,1) subtable's codes and glyph numbers ("cmap31 none")
The fall-backs: PostScript name from (3,1,0x409), then (1,0,0), then the path with everything but
ASCII letters and digits as "_"; full name from (1,0,0), then (3,1,0x409), then the PostScript
name; the others from (1,0,0), then (3,1,0x409), then empty. Microsoft texts are narrowed to the
low byte of each UTF-16 unit.
"""
import re
import sys

from fontTools.ttLib import TTFont

MAC = (1, 0, 0)
WIN = (3, 1, 0x409)


def record(name_table, triple, name_id):
    for r in name_table.names:
        if (r.platformID, r.platEncID, r.langID, r.nameID) == triple + (name_id,):
            raw = r.toBytes()
            text = raw[1::2] if triple[0] == 3 else raw
            return text.split(b"\0")[0]
    return None


def first(*values):
    for v in values:
        if v is not None:
            return v
    return None


def names(font, path):
    table = font["name"]
    ps = first(record(table, WIN, 6), record(table, MAC, 6),
               re.sub(rb"[^A-Za-z0-9]", b"_", path.encode()))
    full = first(record(table, MAC, 4), record(table, WIN, 4), ps)
    rest = [first(record(table, MAC, i), record(table, WIN, i), b"") for i in (3, 0, 5, 1)]
    return [ps, full] + rest


def main():
    out = sys.stdout
    for path in sys.argv[1:]:
        font = TTFont(path, lazy=False)
        out.write("font %s\n" % path)
        out.write("names %s\n" % " ".join(n.hex() or "-" for n in names(font, path)))
        out.write("glyphs %d\n" % font["maxp"].numGlyphs)
        out.write("loca %s\n" % " ".join(str(o) for o in font["loca"].locations))
        order = font.getGlyphOrder()
        if any(re.search(r"#\d+$", n) for n in order):
            out.write("post-renamed\n")
        else:
            out.write("post %s\n" % " ".join(order))
        sub = font["cmap"].getcmap(3, 1)
        if sub is None:
            out.write("cmap31 none\n")
        else:
            pairs = sorted((c, font.getGlyphID(g)) for c, g in sub.cmap.items() if c < 0x10000)
            out.write("cmap31 %s\n" % " ".join("%d:%d" % p for p in pairs))


if __name__ == "__main__":
    main()
