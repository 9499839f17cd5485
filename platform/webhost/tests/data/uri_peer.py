#!/usr/bin/python3
"""Python's own view of request texts, for the server's parser tests.

uri_peer.py unquote  < lines of hex targets   -> hex of urllib.parse.unquote_to_bytes
uri_peer.py qsl      < lines of hex texts     -> name:value hex pairs of parse_qsl, joined by ','
                                                 ('-' for none). parse_qsl runs with
                                                 keep_blank_values=True over latin-1, so every
                                                 byte maps to itself and the pairs compare as bytes.
"""
import sys
from urllib.parse import parse_qsl, unquote_to_bytes

mode = sys.argv[1]
for line in sys.stdin:
    text = bytes.fromhex(line.strip())
    if mode == "unquote":
        print(unquote_to_bytes(text).hex())
    else:
        pairs = parse_qsl(text.decode("latin-1"), keep_blank_values=True, encoding="latin-1")
        print(",".join(n.encode("latin-1").hex() + ":" + v.encode("latin-1").hex() for n, v in pairs) or "-")
