#!/usr/bin/python3
"""Random UTF-8 strings and Python's reading of them, for the UTF-8 character functions' test.

Prints one line per string: the string's bytes in hex, a tab, and its code points in hex
separated by blanks. Seeded, so every run prints the same strings.
"""
import random
import sys

RANGES = [(0x01, 0x7F), (0x80, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFF), (0x10000, 0x10FFFF)]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    rng = random.Random(1823)
    for _ in range(count):
        chars = []
        for _ in range(rng.randint(0, 12)):
            lo, hi = rng.choice(RANGES)
            chars.append(chr(rng.randint(lo, hi)))
        text = "".join(chars)
        data = text.encode("utf-8")
        # Python's decoder is the judge of what the string holds.
        assert data.decode("utf-8") == text
        print(data.hex() + "\t" + " ".join("%x" % ord(c) for c in text))


if __name__ == "__main__":
    main()
