#!/usr/bin/env python3
"""Reads a CIDFont resource as the CIDFont writer's test checks it.

Prints "count N" (/CIDCount), "strings L1 L2 ..." (the byte lengths of the /CIDMap hex strings),
"array yes|no" (whether they stand in an array), then "cid GLYPH" for every CID whose two-byte
glyph number in the joined map is not 0.
"""
import re
import sys


def main():
    text = open(sys.argv[1], "r", encoding="latin-1").read()
    count = int(re.search(r"/CIDCount (\d+) def", text).group(1))
    start = text.index("/CIDMap ") + len("/CIDMap ")
    end = text.index("def \n", start)
    body = text[start:end]
    strings = [bytes.fromhex(re.sub(r"\s", "", s)) for s in re.findall(r"<([0-9A-F\s]*)>", body)]
    data = b"".join(strings)
    print("count %d" % count)
    print("strings %s" % " ".join(str(len(s)) for s in strings))
    print("array %s" % ("yes" if body.lstrip().startswith("[") else "no"))
    for cid in range(len(data) // 2):
        glyph = data[2 * cid] << 8 | data[2 * cid + 1]
        if glyph:
            print("%d %d" % (cid, glyph))


if __name__ == "__main__":
    main()
