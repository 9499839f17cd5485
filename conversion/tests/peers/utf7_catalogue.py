# Peer for the UTF-7 converter tests: real multilingual text from the gettext catalogues under
# /usr/share/locale, with Python's UTF-7 encoding of each string. For each string it writes two
# records (32-bit little-endian length, then bytes): the text in UTF-16LE and its UTF-7 form.
# Strings holding a backspace are skipped: Python base64-encodes it, the converter writes it as is.
import os
import struct
import sys

MAX_FILES = 400
MAX_STRINGS_PER_FILE = 60


def catalogue_strings(path):
    data = open(path, "rb").read()
    magic = struct.unpack_from("<I", data, 0)[0]
    order = "<" if magic == 0x950412DE else ">"
    count, originals, translations = struct.unpack_from(order + "III", data, 8)
    for i in range(count):
        length, offset = struct.unpack_from(order + "II", data, translations + 8 * i)
        yield data[offset:offset + length]


def main():
    files = []
    for root, _, names in os.walk("/usr/share/locale"):
        files += [os.path.join(root, n) for n in names if n.endswith(".mo")]
    files.sort()
    # Spread the sample over every language rather than the first few directories.
    step = max(1, len(files) // MAX_FILES)
    out = sys.stdout.buffer
    for path in files[::step]:
        taken = 0
        for raw in catalogue_strings(path):
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError:
                continue
            for piece in text.split("\0"):  # plural forms
                if not piece or "\b" in piece or piece.startswith("Project-Id-Version"):
                    continue
                utf16 = piece.encode("utf-16-le", "surrogatepass")
                utf7 = piece.encode("utf-7")
                out.write(struct.pack("<I", len(utf16)) + utf16)
                out.write(struct.pack("<I", len(utf7)) + utf7)
                taken += 1
            if taken >= MAX_STRINGS_PER_FILE:
                break


main()
