# Peer for the Japanese table tests: Python's euc_jp and shift_jis codecs. Writes, as little-endian
# arrays (0xFFFF or 0xFFFFFFFF where Python has no character):
#   EUC-JP: 256 single bytes (16-bit), 65,536 two-byte codes lead*256+trail (16-bit; leads 0x8E
#   and 0xA1-0xFE, trails 0xA1-0xFE, others none), 65,536 codes 0x8F b2 b3 by b2*256+b3 (16-bit),
#   and 65,536 BMP units encoded (32-bit: the code's bytes as a big-endian number);
#   Shift_JIS: 256 single bytes, 65,536 two-byte codes lead*256+trail (leads 0x81-0x9F and
#   0xE0-0xFC, trails 0x40-0xFC), and 65,536 BMP units encoded (32-bit).
import struct
import sys

NONE16 = 0xFFFF
NONE32 = 0xFFFFFFFF


def dec(codec, b):
    try:
        s = b.decode(codec)
    except UnicodeDecodeError:
        return NONE16
    return ord(s) if len(s) == 1 and ord(s) < 0x10000 else NONE16


def enc(codec, u):
    if 0xD800 <= u <= 0xDFFF:
        return NONE32
    try:
        return int.from_bytes(chr(u).encode(codec), "big")
    except UnicodeEncodeError:
        return NONE32


def pairs(codec, prefix, leads, trails):
    out = [NONE16] * 65536
    for l in leads:
        for t in trails:
            out[l * 256 + t] = dec(codec, prefix + bytes([l, t]))
    return out


out = sys.stdout.buffer
euc_leads = [0x8E] + list(range(0xA1, 0xFF))
out.write(struct.pack("<256H", *[dec("euc_jp", bytes([b])) for b in range(256)]))
out.write(struct.pack("<65536H", *pairs("euc_jp", b"", euc_leads, range(0xA1, 0xFF))))
out.write(struct.pack("<65536H", *pairs("euc_jp", b"\x8f", range(0xA1, 0xFF), range(0xA1, 0xFF))))
out.write(struct.pack("<65536I", *[enc("euc_jp", u) for u in range(65536)]))
sjis_leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
out.write(struct.pack("<256H", *[dec("shift_jis", bytes([b])) for b in range(256)]))
out.write(struct.pack("<65536H", *pairs("shift_jis", b"", sjis_leads, range(0x40, 0xFD))))
out.write(struct.pack("<65536I", *[enc("shift_jis", u) for u in range(65536)]))
