# Peer for the module's table tests: Python's big5hkscs codec. Writes, for every BMP value in
# order, its encoding as a 32-bit little-endian number (the code's bytes big-endian), or
# 0xFFFFFFFF where the codec refuses it (surrogates included).
import struct
import sys

NONE = 0xFFFFFFFF
out = []
for u in range(0x10000):
    try:
        out.append(int.from_bytes(chr(u).encode("big5hkscs"), "big"))
    except UnicodeEncodeError:
        out.append(NONE)
sys.stdout.buffer.write(struct.pack("<65536I", *out))
