#!/usr/bin/env python3
"""Prints a Python codec's full mapping of a Chinese or Korean set, for the table checks.

Usage: cck_charsets.py CODEC FIRST_LEAD LAST_LEAD FIRST_TRAIL LAST_TRAIL
Writes "D code unit" for every single byte and every two-byte code that the codec decodes to one
BMP character, then "E unit code" for every BMP unit (surrogates aside) that it encodes as one
code of one or two bytes (euc_kr writes the syllables outside KS C 5601 as eight-byte composed
sequences, which are not codes of the set).
"""
import sys


def main():
    codec = sys.argv[1]
    lead_lo, lead_hi, trail_lo, trail_hi = (int(a, 16) for a in sys.argv[2:6])
    out = []
    for b in range(256):
        try:
            s = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            continue
        if len(s) == 1 and ord(s) < 0x10000:
            out.append("D %X %X" % (b, ord(s)))
    for lead in range(lead_lo, lead_hi + 1):
        for trail in range(trail_lo, trail_hi + 1):
            try:
                s = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(s) == 1 and ord(s) < 0x10000:
                out.append("D %X %X" % ((lead << 8) | trail, ord(s)))
    for u in range(0x10000):
        if 0xD800 <= u <= 0xDFFF:
            continue
        try:
            b = chr(u).encode(codec)
        except UnicodeEncodeError:
            continue
        if len(b) > 2:
            continue
        out.append("E %X %X" % (u, int.from_bytes(b, "big")))
    sys.stdout.write("\n".join(out) + "\n")


main()
