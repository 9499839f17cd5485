# Peer for the Japanese corpus test: Python's shift_jis codec on each line of UTF-8 text read from
# standard input. Writes per line one byte (1 when Python encodes the line, 0 when it cannot), a
# 32-bit little-endian length and the Shift_JIS bytes.
import struct
import sys

out = sys.stdout.buffer
for line in sys.stdin.buffer.read().decode("utf-8").split("\n"):
    try:
        data = line.encode("shift_jis")
        out.write(b"\x01" + struct.pack("<I", len(data)) + data)
    except UnicodeEncodeError:
        out.write(b"\x00" + struct.pack("<I", 0))
