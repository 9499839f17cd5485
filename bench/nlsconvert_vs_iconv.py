#!/usr/bin/env python3
"""nlsconvert beside the iconv command on large files, run by hand.

Builds two inputs of the given size (default 100 MB) from the gettext catalogues of this machine:
Japanese text in EUC-JP, and Western European text in UTF-8 that windows-1252 can hold. Then
times, in the same run and alternating, `nlsconvert -s euc-jp -t UTF-8` against
`iconv -f EUC-JP -t UTF-8`, and `nlsconvert -s UTF-8 -t windows-1252` against
`iconv -f UTF-8 -t WINDOWS-1252`, each reading the file and writing to a file, and reports the
best wall time of each, the time ratio (iconv / nlsconvert; above 1 means nlsconvert is faster)
and the peak resident memory. Peak memory is also measured on a tenth of the input, to show
whether it depends on the file size.

Needs /usr/bin/time (package "time").

Usage: bench/nlsconvert_vs_iconv.py [--nlsconvert PATH] [--megabytes N] [--runs N]
       (default PATH: build/release/conversion/nlsconvert/nlsconvert, from scripts/build)
"""

import argparse
import gettext
import glob
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def catalogue_lines(langs, codec):
    lines = []
    for lang in langs:
        for path in sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % lang)):
            try:
                with open(path, "rb") as f:
                    catalog = gettext.GNUTranslations(f)._catalog
            except Exception:  # a catalogue Python cannot parse is no text for us
                continue
            for key, value in catalog.items():
                if key == "" or not isinstance(value, str):
                    continue
                for line in value.split("\n"):
                    if not line or "\r" in line:
                        continue
                    try:
                        line.encode(codec)
                    except UnicodeError:
                        continue
                    lines.append(line)
    if not lines:
        sys.exit("no %s text in the catalogues of %s" % (codec, ", ".join(langs)))
    return lines


def write_input(path, lines, size, codec):
    """The lines repeated up to `size` bytes in `codec`, ending with a whole line."""
    block = ("\n".join(lines) + "\n").encode(codec)
    with open(path, "wb") as f:
        written = 0
        while written + len(block) <= size:
            f.write(block)
            written += len(block)
        rest = block[:size - written]
        f.write(rest[:rest.rfind(b"\n") + 1])


def measure(argv, out_path):
    """(wall seconds, peak resident KiB) of one run writing to out_path. The memory comes from
    /usr/bin/time: a child of this Python process would inherit its high-water mark."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        run = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=out,
                             stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
    err = run.stderr.decode(errors="replace").strip()
    if run.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(argv), err))
    return wall, int(err.splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--nlsconvert",
                        default=os.path.join(ROOT, "build/release/conversion/nlsconvert/nlsconvert"))
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    if not os.access(args.nlsconvert, os.X_OK):
        sys.exit("no nlsconvert at %s (run scripts/build, or give --nlsconvert)" % args.nlsconvert)

    size = args.megabytes * 1000 * 1000
    cases = [
        ("EUC-JP to UTF-8", ["ja"], "euc_jp", "euc_jp",
         ["-s", "euc-jp", "-t", "UTF-8"], ["-f", "EUC-JP", "-t", "UTF-8"]),
        ("UTF-8 to windows-1252", ["fr", "de", "es", "it", "pt", "nl", "sv", "da"], "cp1252",
         "utf-8", ["-s", "UTF-8", "-t", "windows-1252"], ["-f", "UTF-8", "-t", "WINDOWS-1252"]),
    ]
    with tempfile.TemporaryDirectory(prefix="nlsconvert-bench-") as work:
        out = os.path.join(work, "out")
        print("%-22s %10s %10s %8s %14s %14s %16s" % (
            "conversion", "nlsconvert", "iconv", "ratio", "nlsconvert KiB", "iconv KiB",
            "nlsconvert KiB/10"))
        for name, langs, codec, file_codec, ours, theirs in cases:
            lines = catalogue_lines(langs, codec)
            big = os.path.join(work, "big")
            small = os.path.join(work, "small")
            write_input(big, lines, size, file_codec)
            write_input(small, lines, size // 10, file_codec)
            best_ours = best_theirs = float("inf")
            rss_ours = rss_theirs = 0
            for _ in range(args.runs):
                t, m = measure([args.nlsconvert] + ours + [big], out)
                best_ours, rss_ours = min(best_ours, t), max(rss_ours, m)
                t, m = measure(["iconv"] + theirs + [big], out)
                best_theirs, rss_theirs = min(best_theirs, t), max(rss_theirs, m)
            _, rss_small = measure([args.nlsconvert] + ours + [small], out)
            print("%-22s %9.2fs %9.2fs %8.2f %14d %14d %16d" % (
                name, best_ours, best_theirs, best_theirs / best_ours, rss_ours, rss_theirs,
                rss_small))
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
