# Peer for the x-mac-roman tests: Python's mac_roman codec. Prints 256 lines, the unit of each byte
# (hex) or "-" when Python cannot decode it, then 65,536 lines, the byte of each BMP unit (hex)
# with "?" as Python's replacement for units it cannot encode.
import sys

lines = []
for b in range(256):
    try:
        lines.append("%04X" % ord(bytes([b]).decode("mac_roman")))
    except UnicodeDecodeError:
        lines.append("-")
for u in range(0x10000):
    lines.append(chr(u).encode("mac_roman", "replace").hex().upper())
sys.stdout.write("\n".join(lines) + "\n")
