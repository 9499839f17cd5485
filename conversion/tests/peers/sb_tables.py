# Peer for the single-byte converter tests: the published mappings the tables were generated from,
# unadjusted. For each set named on the command line, in order: 256 little-endian 16-bit words
# (the unit each byte decodes to, 0xFFFF when the source has none) and 65,536 words (the byte each
# BMP unit encodes to, 0xFFFF when it has none). A set is a Python codec name or "dump:FILE" for a
# committed dump of conversion/tools/dumps (lines 0xBYTE<TAB>0xUNIT; encoding is its inverse,
# the first byte of a unit winning).
import os
import struct
import sys

DUMPS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                      "dumps"))
NONE = 0xFFFF


def from_codec(codec):
    dec = []
    for b in range(256):
        try:
            s = bytes([b]).decode(codec)
            dec.append(ord(s) if len(s) == 1 else NONE)
        except UnicodeDecodeError:
            dec.append(NONE)
    text = "".join(map(chr, range(0x10000)))
    encoded = text.encode(codec, "replace")
    assert len(encoded) == 0x10000
    enc = [NONE if (c == 0x3F and u != 0x3F) else c for u, c in enumerate(encoded)]
    return dec, enc


def from_dump(name):
    dec = [NONE] * 256
    enc = [NONE] * 0x10000
    with open(os.path.join(DUMPS, name), encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            b, u = (int(x, 16) for x in line.split())
            dec[b] = u
            if enc[u] == NONE:
                enc[u] = b
    return dec, enc


out = sys.stdout.buffer
for name in sys.argv[1:]:
    dec, enc = from_dump(name[5:]) if name.startswith("dump:") else from_codec(name)
    out.write(struct.pack("<256H", *dec))
    out.write(struct.pack("<65536H", *enc))
