#!/usr/bin/env python3
"""Encodes UTF-8 text from standard input with a Python codec (hz, iso2022_kr, euc_kr...) and
writes the bytes; with --decode, decodes the input with the codec and writes UTF-8.

Usage: cck_encode.py CODEC [--decode]
"""
import sys

data = sys.stdin.buffer.read()
if len(sys.argv) > 2 and sys.argv[2] == "--decode":
    sys.stdout.buffer.write(data.decode(sys.argv[1]).encode("utf-8"))
else:
    sys.stdout.buffer.write(data.decode("utf-8").encode(sys.argv[1]))
