#!/usr/bin/env python3
"""Generates unicode/src/unicode_tables.cpp: the general-category, case and bidirectional tables of
the character-property class, as two-level compact arrays.

Published sources read (both on a Debian 12 machine):
  - Python 3.11's frozen Unicode 3.2.0 database, unicodedata.ucd_3_2_0 (general category and
    bidirectional class);
  - /usr/share/unicode/DerivedAge.txt and UnicodeData.txt of Debian's unicode-data package
    (15.0.0-1): the age of each code point, and the simple case mappings.
Only BMP code points whose age is 2.1 or earlier take part; every other unit is unassigned.

Usage:
  gen_unicode_tables.py [OUTPUT]        write the C++ source (standard output without OUTPUT)
  gen_unicode_tables.py --check FILE    exit 1 unless FILE equals what would be written
  gen_unicode_tables.py --expanded DIR  write category.bin, case.bin and direction.bin: the 65536
                                        expanded values of each table (1, 2 little-endian and 1
                                        bytes a unit) for the tests' full sweep
"""
import array
import sys
import unicodedata

UCD_DIR = "/usr/share/unicode"
UCD = unicodedata.ucd_3_2_0
OLDEST_AGES = {"1.1", "2.0", "2.1"}

CATEGORY = {
    "Cn": 0, "Lu": 1, "Ll": 2, "Lt": 3, "Lm": 4, "Lo": 5, "Mn": 6, "Me": 7, "Mc": 8, "Nd": 9,
    "Nl": 10, "No": 11, "Zs": 12, "Zl": 13, "Zp": 14, "Cc": 15, "Cf": 16, "Co": 17, "Cs": 18,
    "Pd": 19, "Ps": 20, "Pe": 21, "Pc": 22, "Po": 23, "Sm": 24, "Sc": 25, "Sk": 26, "So": 27,
    # The 2.1 numbering has no initial and final quotes: they open and close.
    "Pi": 20, "Pf": 21,
}
DIRECTION = {
    "": 0, "L": 0, "R": 1, "EN": 2, "ES": 3, "ET": 4, "AN": 5, "CS": 6, "B": 7, "S": 8, "WS": 9, "ON": 10,
    # Unassigned units are left-to-right. Arabic letters are right-to-left; marks, boundary neutrals and embedding controls are other
    # neutrals in the 2.1 classes.
    "AL": 1, "NSM": 10, "BN": 10, "LRE": 10, "RLE": 10, "PDF": 10, "LRO": 10, "RLO": 10,
}
BLOCK = 128
BLOCKS = 512


def old_code_points():
    """Code points below 0x10000 whose DerivedAge is 2.1 or earlier."""
    old = set()
    with open(f"{UCD_DIR}/DerivedAge.txt", encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cps, age = (part.strip() for part in line.split(";"))
            if age not in OLDEST_AGES:
                continue
            first, _, last = cps.partition("..")
            lo = int(first, 16)
            hi = int(last or first, 16)
            old.update(c for c in range(lo, min(hi, 0xFFFF) + 1))
    return old


def category_table(old):
    values = [0] * 0x10000
    for c in old:
        values[c] = CATEGORY[UCD.category(chr(c))]
    for c in range(0xD800, 0xE000):
        values[c] = 18
    for c in range(0xE000, 0xF900):
        values[c] = 17
    values[0xFFFE] = values[0xFFFF] = 0
    return values


def case_table(old, categories):
    """Other-case counterpart of each upper- or lower-case unit from the simple mappings, kept only
    when the counterpart is itself old enough; -1 (0xFFFF) otherwise."""
    values = [0xFFFF] * 0x10000
    with open(f"{UCD_DIR}/UnicodeData.txt", encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            c = int(fields[0], 16)
            if c > 0xFFFF or c not in old:
                continue
            upper, lower = fields[12], fields[13]
            target = None
            if categories[c] == 1 and lower:
                target = int(lower, 16)
            elif categories[c] == 2 and upper:
                target = int(upper, 16)
            if target is not None and target in old:
                values[c] = target
    return values


def direction_table(old):
    values = [0] * 0x10000
    for c in old:
        values[c] = DIRECTION[UCD.bidirectional(chr(c))]
    # The era's classes: controls are other neutrals except TAB, the segment separator; only the
    # line and paragraph separators are paragraph separators; the solidus is the only European
    # separator (so the fullwidth solidus is a common separator); plus and minus are terminators.
    for c in old:
        if UCD.category(chr(c)) == "Cc":
            values[c] = 10
    values[0x0009] = 8
    values[0x2028] = values[0x2029] = 7
    values[0x002F] = 3
    values[0xFF0F] = 6
    for c in (0x0023, 0x0024, 0x0025, 0x002B, 0x002D):
        values[c] = 4
    for c in (0x002C, 0x002E, 0x003A, 0x2007):
        values[c] = 6
    return values


def find_overlapping_position(placed, block, cycle, width, packed):
    """First position p (a multiple of min(cycle, 128)) at which the block matches the values
    already placed from p on, over as many values as are placed; else the first such multiple at
    or beyond the end."""
    step = min(cycle, BLOCK)
    n = len(placed)
    target = block.tobytes()
    # Whole-block matches, found with a byte search aligned to the value width and the step.
    at = packed.find(target)
    while at != -1:
        if at % (width * step) == 0:
            return at // width
        at = packed.find(target, at + 1)
    # Partial matches against the tail (fewer than 128 values placed from p on).
    p = max(0, n - BLOCK + 1)
    p += (-p) % step
    while p < n:
        m = n - p
        if placed[p:] == block[:m]:
            return p
        p += step
    return p


def compact(values, typecode, cycle=1):
    """The two-level form with overlapping blocks: (index, compacted values)."""
    full = array.array(typecode, values)
    width = full.itemsize
    placed = array.array(typecode, full[:BLOCK])
    index = [0]
    for j in range(1, BLOCKS):
        block = full[j * BLOCK:(j + 1) * BLOCK]
        p = find_overlapping_position(placed, block, cycle, width, placed.tobytes())
        index.append(p)
        if p + BLOCK > len(placed):
            placed.extend(block[len(placed) - p:])
    return index, list(placed)


def as_signed16(v):
    return v - 0x10000 if v >= 0x8000 else v


def c_array(decl, items, per_line=16):
    lines = [decl + " = {"]
    for i in range(0, len(items), per_line):
        lines.append("    " + ", ".join(str(x) for x in items[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def tables():
    old = old_code_points()
    categories = category_table(old)
    return categories, case_table(old, categories), direction_table(old)


def render():
    categories, cases, directions = tables()
    cat_index, cat_values = compact(categories, "b")
    case_index, case_values = compact([as_signed16(v) for v in cases], "h")
    dir_index, dir_values = compact(directions, "b")
    out = [
        "// Character-property tables (Unicode 2.1 repertoire): general category, case counterpart",
        "// and bidirectional class as two-level compact arrays. Generated by",
        "// unicode/tools/gen_unicode_tables.py from Python's unicodedata.ucd_3_2_0 and Debian's",
        "// unicode-data 15.0.0 (DerivedAge.txt, UnicodeData.txt); do not edit.",
        '#include "vquni/unicode.h"',
        "",
        "// clang-format off",
        f"const int32_t Unicode::offsetCount = {len(cat_values)};",
        f"const int32_t Unicode::caseCount = {len(case_values)};",
        f"const int32_t Unicode::fCharDirCount = {len(dir_values)};",
        "",
        c_array("const unsigned short Unicode::indicies[512]", cat_index),
        "",
        c_array(f"const int8_t Unicode::values[{len(cat_values)}]", cat_values, 32),
        "",
        c_array("const unsigned short Unicode::caseIndex[512]", case_index),
        "",
        c_array(f"const int16_t Unicode::caseValues[{len(case_values)}]", case_values),
        "",
        c_array("const unsigned short Unicode::fCharDirIndices[512]", dir_index),
        "",
        c_array(f"const int8_t Unicode::fCharDirValues[{len(dir_values)}]", dir_values, 32),
        "",
    ]
    return "\n".join(out)


def write_expanded(directory):
    categories, cases, directions = tables()
    with open(f"{directory}/category.bin", "wb") as f:
        f.write(bytes(categories))
    with open(f"{directory}/case.bin", "wb") as f:
        f.write(array.array("H", cases).tobytes())
    with open(f"{directory}/direction.bin", "wb") as f:
        f.write(bytes(directions))


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as f:
            committed = f.read()
        if committed != render():
            print(f"{argv[2]} differs from the generator's output", file=sys.stderr)
            return 1
        return 0
    if len(argv) == 3 and argv[1] == "--expanded":
        write_expanded(argv[2])
        return 0
    if len(argv) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    text = render()
    if len(argv) == 2:
        with open(argv[1], "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
