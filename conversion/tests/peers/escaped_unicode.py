# Reference for ESCAPED_UNICODE: reads UTF-16LE units on standard input and writes tab, LF, CR and
# 0x20..0x7E as themselves, every other unit as "\uXXXX" with upper-case hex.
import sys

data = sys.stdin.buffer.read()
units = [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data) - 1, 2)]
out = "".join(chr(u) if u in (9, 10, 13) or 0x20 <= u <= 0x7E else "\\u%04X" % u for u in units)
sys.stdout.buffer.write(out.encode("ascii"))
