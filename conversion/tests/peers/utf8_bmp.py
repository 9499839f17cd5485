# Peer for the UTF-8 converter tests: the UTF-8 form of every BMP unit U+0000..U+FFFF, lone
# surrogates included (surrogatepass), each preceded by one byte holding its length.
import sys

out = bytearray()
for unit in range(0x10000):
    encoded = chr(unit).encode("utf-8", "surrogatepass")
    out.append(len(encoded))
    out += encoded
sys.stdout.buffer.write(out)
