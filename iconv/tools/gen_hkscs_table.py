#!/usr/bin/env python3
"""Generates the UTF-8 to Big5-HKSCS module's mapping table (iconv/tables/*.inc).

Source: Debian's glibc charmap /usr/share/i18n/charmaps/BIG5-HKSCS.gz (package locales), the
published Unicode <-> Big5-HKSCS mapping of this machine.

What the module takes from it:
  - every single-character row whose code is two bytes with a lead byte 0x88-0x8B or 0x8D-0xFE
    and a trail byte 0x40-0x7E or 0xA1-0xFE;
  - the rows in the Basic Multilingual Plane as they stand (16,542);
  - the rows that map beyond the BMP (1,633) are given a Private Use Area character instead, by the
    Big5 user-defined-area rule: 157 codes a lead byte, in code order, 0xFA40-0xFEFE from U+E000,
    0x8E40-0xA0FE from U+E311, 0x8140-0x8DFE from U+EEB8 and 0xC6A1-0xC8FE from U+F6B1. The module
    holds BMP characters only, and these codes are then still reachable.
Together 18,175 rows, strictly ascending by character, no code twice, no U+20AC, U+FFED -> 0xF9FE
last.

Outputs:
  tables/utf_hkscs_tab.inc     the (character, code) pairs of utf_hkscs_tab
  tables/hkscs_bmp_index.inc   the direct index the conversion path reads: 65,536 16-bit codes by
                               BMP character, 0 where the table has no row

Usage: gen_hkscs_table.py            write the two files
       gen_hkscs_table.py --check    assert the rules and fail when a committed file differs from
                                     what would be written
"""

import argparse
import gzip
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.normpath(os.path.join(HERE, "..", "tables"))
CHARMAP = "/usr/share/i18n/charmaps/BIG5-HKSCS.gz"

BMP_ROWS = 16542
BEYOND_BMP_ROWS = 1633
EXAMPLES = {0x00A2: 0xA246, 0x3000: 0xA140, 0x4E00: 0xA440, 0xFE30: 0xA14A, 0xFFED: 0xF9FE}

# (first code, last code, first character) of the user-defined areas, 157 codes a lead byte.
USER_DEFINED_AREAS = [
    (0xFA40, 0xFEFE, 0xE000),
    (0x8E40, 0xA0FE, 0xE311),
    (0x8140, 0x8DFE, 0xEEB8),
    (0xC6A1, 0xC8FE, 0xF6B1),
]

ROW = re.compile(r"^((?:<U[0-9A-Fa-f]+>)+)\s+((?:/x[0-9a-fA-F]{2})+)")


class CheckError(Exception):
    pass


def check(cond, what):
    if not cond:
        raise CheckError(what)


def lead_in_range(lead):
    return 0x88 <= lead <= 0x8B or 0x8D <= lead <= 0xFE


def trail_in_range(trail):
    return 0x40 <= trail <= 0x7E or 0xA1 <= trail <= 0xFE


def cell(code):
    """Position of a code inside its lead byte's 157 codes."""
    trail = code & 0xFF
    return trail - 0x40 if trail <= 0x7E else trail - 0xA1 + 63


def user_defined_character(code):
    for first, last, base in USER_DEFINED_AREAS:
        if first <= code <= last:
            return base + ((code >> 8) - (first >> 8)) * 157 + cell(code) - cell(first)
    return None


def read_charmap(path):
    """(character, code) of every single-character, two-byte row of the CHARMAP section."""
    rows = []
    inside = False
    with gzip.open(path, "rt", encoding="latin-1") as f:
        for line in f:
            if line.startswith("CHARMAP"):
                inside = True
                continue
            if line.startswith("END CHARMAP"):
                break
            if not inside or line.startswith("%"):
                continue
            m = ROW.match(line)
            check(m is not None, "unreadable charmap row: %r" % line)
            chars = re.findall(r"<U([0-9A-Fa-f]+)>", m.group(1))
            code = bytes(int(x, 16) for x in re.findall(r"/x([0-9a-fA-F]{2})", m.group(2)))
            if len(chars) != 1 or len(code) != 2:
                continue
            rows.append((int(chars[0], 16), code[0] << 8 | code[1]))
    return rows


def build(path):
    bmp, beyond = [], []
    for char, code in read_charmap(path):
        if not (lead_in_range(code >> 8) and trail_in_range(code & 0xFF)):
            continue
        (bmp if char <= 0xFFFF else beyond).append((char, code))
    check(len(bmp) == BMP_ROWS, "%d BMP rows, expected %d" % (len(bmp), BMP_ROWS))
    check(len(beyond) == BEYOND_BMP_ROWS,
          "%d rows beyond the BMP, expected %d" % (len(beyond), BEYOND_BMP_ROWS))
    for char, code in beyond:
        pua = user_defined_character(code)
        check(pua is not None, "0x%04X (U+%X) lies in no user-defined area" % (code, char))
        bmp.append((pua, code))
    table = sorted(bmp)

    chars = [c for c, _ in table]
    codes = [k for _, k in table]
    check(len(table) == BMP_ROWS + BEYOND_BMP_ROWS, "%d rows" % len(table))
    check(all(a < b for a, b in zip(chars, chars[1:])), "characters not strictly ascending")
    check(len(set(codes)) == len(codes), "a code is listed twice")
    check(chars[0] >= 0x80 and chars[-1] <= 0xFFFF, "a character outside U+0080-U+FFFF")
    check(0x20AC not in chars, "U+20AC has a row")
    check(table[-1] == (0xFFED, 0xF9FE), "the last row is not U+FFED -> 0xF9FE")
    check(all(not 0xD800 <= c <= 0xDFFF for c in chars), "a surrogate has a row")
    rows = dict(table)
    for char, code in EXAMPLES.items():
        check(rows.get(char) == code, "U+%04X does not give 0x%04X" % (char, code))
    return table


HEADER = """\
// {what}
// Generated by iconv/tools/gen_hkscs_table.py from the glibc charmap BIG5-HKSCS (lead bytes
// 0x88-0x8B and 0x8D-0xFE; codes mapped beyond the BMP moved into the Private Use Area); do not
// edit. Included once, by the module's table source.
"""


def write_pairs(table):
    out = [HEADER.format(what="utf_hkscs_tab: %d (character, code) pairs, ascending." % len(table))]
    for i in range(0, len(table), 5):
        out.append(" ".join("{0x%04X, 0x%04X}," % row for row in table[i:i + 5]) + "\n")
    return "".join(out)


def write_index(table):
    index = [0] * 0x10000
    for char, code in table:
        index[char] = code
    out = [HEADER.format(what="Direct index: the code of every BMP character, 0 where it has none."),
           "// VQ_Z16 stands for sixteen characters without a code.\n",
           "#define VQ_Z16 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"]
    for start in range(0, 0x10000, 16):
        block = index[start:start + 16]
        if not any(block):
            out.append("VQ_Z16,\n")
        else:
            for half in (block[:8], block[8:]):
                out.append(",".join("0x%04X" % c if c else "0" for c in half) + ",\n")
    out.append("#undef VQ_Z16\n")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    args = parser.parse_args()
    try:
        table = build(CHARMAP)
    except (CheckError, OSError) as e:
        sys.exit("gen_hkscs_table: %s" % e)
    files = {"utf_hkscs_tab.inc": write_pairs(table), "hkscs_bmp_index.inc": write_index(table)}
    stale = []
    for name, text in files.items():
        path = os.path.join(TABLES, name)
        if args.check:
            try:
                with open(path, encoding="ascii") as f:
                    if f.read() != text:
                        stale.append(name)
            except OSError:
                stale.append(name)
        else:
            with open(path, "w", encoding="ascii") as f:
                f.write(text)
    if stale:
        sys.exit("gen_hkscs_table: %s differ from the generator's output" % ", ".join(stale))
    print("gen_hkscs_table: %d rows%s" % (len(table), ", committed files match" if args.check else ""))


if __name__ == "__main__":
    main()
