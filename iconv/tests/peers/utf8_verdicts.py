# Peer for the module's UTF-8 reading: Python's strict UTF-8 decoder judges every 1- and 2-byte
# sequence, and 3- and 4-byte sequences that pair every lead byte with every second byte (the
# later bytes from a few samples). One 7-byte record a sequence: its length, its bytes padded to
# 4, the verdict (0 valid, 1 invalid, 2 incomplete at the end) and the offset of the first byte
# Python refuses (0 when valid).
import itertools
import sys

THIRD_OF_3 = (0x41, 0x80, 0xBE, 0xBF, 0xC2)
THIRD_OF_4 = (0x41, 0x80, 0xBF)
FOURTH_OF_4 = (0x41, 0x80, 0xBF)


def sequences():
    for b in range(256):
        yield bytes([b])
    for a, b in itertools.product(range(256), repeat=2):
        yield bytes([a, b])
    for a, b in itertools.product(range(256), repeat=2):
        for c in THIRD_OF_3:
            yield bytes([a, b, c])
    for a, b in itertools.product(range(256), repeat=2):
        for c, d in itertools.product(THIRD_OF_4, FOURTH_OF_4):
            yield bytes([a, b, c, d])


def verdict(s):
    try:
        s.decode("utf-8")
        return 0, 0
    except UnicodeDecodeError as e:
        return (2 if e.reason == "unexpected end of data" else 1), e.start


out = bytearray()
for s in sequences():
    kind, at = verdict(s)
    out.append(len(s))
    out += s
    out += bytes(4 - len(s))
    out.append(kind)
    out.append(at)
sys.stdout.buffer.write(out)
