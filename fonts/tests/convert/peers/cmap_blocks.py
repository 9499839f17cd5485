#!/usr/bin/env python3
"""The blocks of CMap files read with regular expressions, as the CMap reader's peer test
compares them.

For each file given prints "file PATH", then "name NAME", "usecmap NAME" (or "usecmap -"),
"info REGISTRY ORDERING SUPPLEMENT" per CIDSystemInfo, and one line per entry:
  space LOW HIGH      code space ranges
  notdef LOW HIGH CID
  range LOW HIGH CID
  char CODE CID
with codes in lowercase hexadecimal, in file order.
"""
import re
import sys

HEX = r"<\s*([0-9A-Fa-f\s]*)>"
NUM = r"(-?\d+)"


def code(text):
    digits = re.sub(r"\s", "", text)
    return "%x" % (int(digits, 16) if digits else 0)


def blocks(text, begin, end):
    for m in re.finditer(r"\d\s+%s\b" % begin, text):
        stop = text.find(end, m.end())
        yield text[m.end():stop]


class Lines(list):
    def write(self, text):
        self.append(text)


def main():
    out = Lines()
    for path in sys.argv[1:]:
        text = open(path, "rb").read().decode("latin-1")
        text = text[text.index("begincmap"):]
        out.write("file %s\n" % path)
        m = re.search(r"/CMapName\s*/(\S+)", text)
        out.write("name %s\n" % (m.group(1) if m else ""))
        m = re.search(r"/(\S+)\s+usecmap", text)
        out.write("usecmap %s\n" % (m.group(1) if m else "-"))
        for reg, order, sup in zip(re.findall(r"/Registry\s*\(([^)]*)\)", text),
                                   re.findall(r"/Ordering\s*\(([^)]*)\)", text),
                                   re.findall(r"/Supplement\s+" + NUM, text)):
            out.write("info %s %s %s\n" % (reg, order, sup))
        for b in blocks(text, "begincodespacerange", "endcodespacerange"):
            for lo, hi in re.findall(HEX + r"\s*" + HEX, b):
                out.write("space %s %s\n" % (code(lo), code(hi)))
        for kind, begin, end in (("notdef", "beginnotdefrange", "endnotdefrange"),
                                 ("range", "begincidrange", "endcidrange")):
            for b in blocks(text, begin, end):
                for lo, hi, cid in re.findall(HEX + r"\s*" + HEX + r"\s*" + NUM, b):
                    out.write("%s %s %s %s\n" % (kind, code(lo), code(hi), cid))
        for b in blocks(text, "begincidchar", "endcidchar"):
            for c, cid in re.findall(HEX + r"\s*" + NUM, b):
                out.write("char %s %s\n" % (code(c), cid))
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
