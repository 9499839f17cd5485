# Peer for the module's real-text test: keeps the non-empty lines of UTF-8 standard input that
# Python's big5hkscs codec can encode, in order, each ending in a line feed.
import sys

text = sys.stdin.buffer.read().decode("utf-8")
kept = []
for line in text.split("\n"):
    if not line:
        continue
    try:
        line.encode("big5hkscs")
    except UnicodeEncodeError:
        continue
    kept.append(line + "\n")
sys.stdout.buffer.write("".join(kept).encode("utf-8"))
