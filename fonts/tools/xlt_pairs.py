#!/usr/bin/env python3
"""Lists the (code, Unicode) pairs of one translation table, for xlt_make to write as an "xlt!" file.

Sources: Python's codecs (shift_jis, big5, gb2312, euc_kr, johab, gbk) and glibc's iconv
(EUC-TW, which Python has no codec for). Python's codecs are the one source of every vendor
difference (Shift_JIS 0x5C is U+005C, for example). Only codes that decode to exactly one character
of the Basic Multilingual Plane are listed, since the tables hold 16-bit Unicode values.

Usage: xlt_pairs.py TABLE [OUT]   writes the table's header and pairs (to standard output)
       xlt_pairs.py --list        prints the table names

Output: a line "SOURCE KIND", four lines of description strings (numbers 1 to 4), then one line
"CODE UNICODE" (hexadecimal) per pair in ascending code order.
"""
import ctypes
import ctypes.util
import sys

UNICODE = "Unicode (UCS-2)"

# name: (source id, kind, source encoding name, title, published source)
TABLES = {
    "latin1": (1, 4, UNICODE, "ISO 8859-1 (Latin-1) to Unicode", "the first 256 Unicode values"),
    "sjis": (2, 3, "ShiftJIS", "Shift_JIS to Unicode", "Python codec shift_jis"),
    "big5": (3, 3, "Big5", "Big5 to Unicode", "Python codec big5"),
    "gb2312": (4, 3, "PRC", "GB 2312 (EUC-CN) to Unicode", "Python codec gb2312"),
    "euckr": (5, 3, "Wansung", "EUC-KR (Wansung) to Unicode", "Python codec euc_kr"),
    "johab": (6, 3, "Johab", "Johab to Unicode", "Python codec johab"),
    "euctw": (7, 2, "CNS", "EUC-TW (CNS 11643) to Unicode", "glibc iconv EUC-TW"),
    "gb7bit": (8, 3, "7 bit PRC", "GB 2312 (7-bit codes) to Unicode",
               "Python codec gb2312, two-byte codes less 0x8080"),
    "cns1": (9, 3, "CNS Plane 1", "CNS 11643 plane 1 (7-bit codes) to Unicode",
             "glibc iconv EUC-TW, plane 1 codes less 0x8080"),
    "gbk": (10, 3, "GBK", "GBK to Unicode", "Python codec gbk"),
}

PYTHON_CODECS = {"sjis": "shift_jis", "big5": "big5", "gb2312": "gb2312", "euckr": "euc_kr",
                 "johab": "johab", "gbk": "gbk"}


def single(text):
    """The character's code when text is one BMP character, else None."""
    if len(text) != 1:
        return None
    u = ord(text)
    if u > 0xFFFF or 0xD800 <= u <= 0xDFFF:
        return None
    return u


def python_pairs(codec):
    pairs = {}
    for b in range(256):
        try:
            u = single(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            continue
        if u is not None:
            pairs[b] = u
    for lead in range(0x81, 0xFF):
        if lead in pairs:
            continue
        for trail in range(0x21, 0xFF):
            try:
                u = single(bytes([lead, trail]).decode(codec))
            except UnicodeDecodeError:
                continue
            if u is not None:
                pairs[(lead << 8) | trail] = u
    return pairs


class Iconv:
    """glibc's iconv from one encoding to UTF-32BE, one code at a time."""

    def __init__(self, source):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.open = libc.iconv_open
        self.open.restype = ctypes.c_void_p
        self.open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.conv = libc.iconv
        self.conv.restype = ctypes.c_size_t
        self.conv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self.handle = self.open(b"UTF-32BE", source.encode())
        if self.handle in (None, ctypes.c_void_p(-1).value):
            raise SystemExit("iconv cannot convert from " + source)
        self.out = ctypes.create_string_buffer(64)

    def decode(self, data):
        src = ctypes.create_string_buffer(data, len(data))
        inp = ctypes.c_char_p(ctypes.addressof(src))
        inleft = ctypes.c_size_t(len(data))
        outp = ctypes.c_char_p(ctypes.addressof(self.out))
        outleft = ctypes.c_size_t(len(self.out))
        self.conv(self.handle, None, None, None, None)
        r = self.conv(self.handle, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
                      ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        out = self.out.raw[:len(self.out) - outleft.value]
        return out.decode("utf-32-be")


def euctw_pairs():
    conv = Iconv("EUC-TW")
    pairs = {}

    def add(code, data):
        text = conv.decode(data)
        u = single(text) if text is not None else None
        if u is not None:
            pairs[code] = u

    for b in range(0x80):
        add(b, bytes([b]))
    for lead in range(0xA1, 0xFF):
        for trail in range(0xA1, 0xFF):
            add((lead << 8) | trail, bytes([lead, trail]))
    for plane in range(0xA1, 0xB1):
        for lead in range(0xA1, 0xFF):
            for trail in range(0xA1, 0xFF):
                add((0x8E << 24) | (plane << 16) | (lead << 8) | trail,
                    bytes([0x8E, plane, lead, trail]))
    return pairs


def seven_bit(pairs):
    """The two-byte codes with both bytes' high bits cleared."""
    return {code - 0x8080: u for code, u in pairs.items() if 0x8080 <= code <= 0xFFFF
            and code & 0x80 and code & 0x8000}


def pairs_of(name):
    if name == "latin1":
        return {c: c for c in range(256)}
    if name in PYTHON_CODECS:
        return python_pairs(PYTHON_CODECS[name])
    if name == "euctw":
        return euctw_pairs()
    if name == "gb7bit":
        return seven_bit(python_pairs("gb2312"))
    if name == "cns1":
        return seven_bit({c: u for c, u in euctw_pairs().items() if c <= 0xFFFF})
    raise SystemExit("no table " + name)


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    if sys.argv[1] == "--list":
        print("\n".join(TABLES))
        return
    name = sys.argv[1]
    if name not in TABLES:
        raise SystemExit("no table " + name)
    source, kind, encoding, title, origin = TABLES[name]
    lines = ["%d %d" % (source, kind), title, encoding, UNICODE, origin]
    pairs = pairs_of(name)
    lines += ["%X %04X" % (code, pairs[code]) for code in sorted(pairs)]
    text = "\n".join(lines) + "\n"
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
