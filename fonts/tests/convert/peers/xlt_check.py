#!/usr/bin/env python3
"""Checks what xlat gives for every code of the generated translation tables against Python's
codecs and glibc's iconv.

Reads, from standard input, blocks of "table NAME" followed by "CODE UNICODE" lines (hexadecimal)
for every code that xlat translated; the codes tried are every code below 0x10000, and for the
EUC-TW table also every four-byte code 0x8EA1A1A1 to 0x8EB0FEFE. Prints one line per table,
"NAME ok COUNT" or "NAME differs COUNT: first differences", and exits 1 on any difference.
"""
import ctypes
import ctypes.util
import sys

CODECS = {"sjis": "shift_jis", "big5": "big5", "gb2312": "gb2312", "euckr": "euc_kr",
          "johab": "johab", "gbk": "gbk"}


def one(text):
    if text is None or len(text) != 1:
        return None
    u = ord(text)
    return None if u > 0xFFFF or 0xD800 <= u <= 0xDFFF else u


def code_bytes(code):
    if code < 0x100:
        return bytes([code])
    if code < 0x10000:
        return bytes([code >> 8, code & 0xFF])
    return code.to_bytes(4, "big")


def python_decode(codec):
    def decode(data):
        try:
            return data.decode(codec)
        except UnicodeDecodeError:
            return None
    return decode


def iconv_decode():
    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
    handle = libc.iconv_open(b"UTF-32BE", b"EUC-TW")
    out = ctypes.create_string_buffer(64)

    def decode(data):
        src = ctypes.create_string_buffer(data, len(data))
        inp = ctypes.c_char_p(ctypes.addressof(src))
        inleft = ctypes.c_size_t(len(data))
        outp = ctypes.c_char_p(ctypes.addressof(out))
        outleft = ctypes.c_size_t(len(out))
        libc.iconv(handle, None, None, None, None)
        r = libc.iconv(handle, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
                       ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value:
            return None
        return out.raw[:len(out) - outleft.value].decode("utf-32-be")
    return decode


def expected(name):
    """The table's mapping over the codes tried."""
    if name == "latin1":
        # The first 256 Unicode values; a 256-entry table answers for the low byte of any code.
        return {c: c & 0xFF for c in range(0x10000)}
    codes = list(range(0x10000))
    if name == "euctw":
        codes += [(0x8E << 24) | (p << 16) | (a << 8) | b for p in range(0xA1, 0xB1)
                  for a in range(0xA1, 0xFF) for b in range(0xA1, 0xFF)]
    if name in ("gb7bit", "cns1"):
        decode = python_decode("gb2312") if name == "gb7bit" else iconv_decode()
        result = {}
        for c in codes:
            hi, lo = c >> 8, c & 0xFF
            if 0x21 <= hi <= 0x7E and 0x21 <= lo <= 0x7E:
                u = one(decode(code_bytes(c + 0x8080)))
                if u is not None:
                    result[c] = u
        return result
    decode = iconv_decode() if name == "euctw" else python_decode(CODECS[name])
    result = {}
    for c in codes:
        u = one(decode(code_bytes(c)))
        if u is not None:
            result[c] = u
    return result


def main():
    tables = {}
    current = None
    for line in sys.stdin:
        fields = line.split()
        if fields[0] == "table":
            current = tables.setdefault(fields[1], {})
        else:
            current[int(fields[0], 16)] = int(fields[1], 16)
    failed = False
    for name, got in tables.items():
        want = expected(name)
        diffs = sorted(c for c in set(got) | set(want) if got.get(c) != want.get(c))
        if diffs:
            failed = True
            shown = " ".join("%X:%s/%s" % (c, got.get(c), want.get(c)) for c in diffs[:10])
            print("%s differs %d: %s" % (name, len(diffs), shown))
        else:
            print("%s ok %d" % (name, len(got)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
