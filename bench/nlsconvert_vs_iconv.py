#!/usr/bin/env python3
"""nlsconvert beside the iconv command on large files, run by hand.

For each main pair (EUC-JP, Shift_JIS, GBK, Big5, KS_C_5601-1987 and windows-1251 to UTF-8 and
back, and UTF-8 to UCS-2) it builds an input of the given size (default 100 MB) by repeating the
translated lines of the gettext catalogues installed here (ja, zh_CN, zh_TW, ko, ru; several
scripts for UCS-2), checks that `nlsconvert` and `iconv` write identical bytes for it, then runs
the two in pairs, alternating which goes first, each given the file by name and writing to a
file.
It prints the medians of the per-round time ratios (nlsconvert / iconv: below 1 means nlsconvert
is faster), of the elapsed time and of the processor time (user and system; steadier on a busy
machine), and the peak resident memory of both on the full input and
of nlsconvert on a tenth of it, which shows whether memory grows with the file.

Lines on which the two converters disagree (the reviewed table differences, such as the JIS X
0212 tilde) are left out of the corpus before it is repeated; their number is printed.

UCS-2 to UTF-8 is not measured here: nlsconvert reads its input by lines and refuses UCS-2 input,
whose line-feed bytes sit inside other characters. bench_nls_pairs measures that pair, and every
other, through the library calls against iconv(3).

With --baseline, a second nlsconvert (an earlier build) runs in the same rounds, and its median
ratio to iconv is printed beside, so that a change is measured against the same load.

Needs /usr/bin/time (package "time").

Usage: bench/nlsconvert_vs_iconv.py [--nlsconvert PATH] [--baseline PATH] [--megabytes N]
                                    [--runs N] [PAIR...]
       (default PATH: build/release/conversion/nlsconvert/nlsconvert, from scripts/build;
        PAIR: a label as printed, e.g. "GBK>UTF-8", to run only those)
"""

import argparse
import gettext
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# label, catalogue languages, Python codec to select lines, nlsconvert name, iconv name
LEGACY = [
    ("EUC-JP", ["ja"], "euc_jp", "euc-jp", "EUC-JP"),
    ("Shift_JIS", ["ja"], "shift_jis", "Shift_JIS", "SHIFT_JIS"),
    ("GBK", ["zh_CN"], "gbk", "GBK", "GBK"),
    ("Big5", ["zh_TW"], "big5", "Big5", "BIG5"),
    ("KS_C_5601-1987", ["ko"], "euc_kr", "KS_C_5601-1987", "EUC-KR"),
    ("windows-1251", ["ru"], "cp1251", "windows-1251", "CP1251"),
]
UCS2_LANGS = ["ja", "zh_CN", "ko", "ru", "el", "de", "fr", "ar", "he", "hi", "th", "vi"]
MAX_BLOCK = 4 * 1000 * 1000  # distinct text per corpus; more adds no new characters


def catalogue_lines(langs, codec):
    """Distinct translated lines of the catalogues that `codec` can hold."""
    seen = set()
    lines = []
    size = 0
    for lang in langs:
        for path in sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % lang)):
            try:
                with open(path, "rb") as f:
                    catalog = gettext.GNUTranslations(f)._catalog
            except Exception:  # a catalogue Python cannot parse is no text for us
                continue
            for key, value in sorted(catalog.items(), key=lambda kv: str(kv[0])):
                if key == "" or not isinstance(value, str):
                    continue
                for line in value.split("\n"):
                    if not line or "\r" in line or "\0" in line or line in seen:
                        continue
                    try:
                        line.encode(codec)
                    except UnicodeError:
                        continue
                    seen.add(line)
                    lines.append(line)
                    size += len(line) + 1
                    if size >= MAX_BLOCK:
                        return lines
    return lines


def run(argv, in_path, out_path):
    """(wall seconds, processor seconds, peak resident KiB) of one run, the input named on the
    command line (iconv then maps it). The figures come from /usr/bin/time: a child of this
    Python process would inherit its high-water mark."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%U %S %M"] + argv + [in_path], stdout=out,
                              stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
    err = done.stderr.decode(errors="replace").strip()
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(argv), err))
    user, system, rss = err.splitlines()[-1].split()
    return wall, float(user) + float(system), int(rss)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def iconv_accepts(block, theirs):
    """The lines of `block` (bytes, one line each) that the iconv command converts: each refusal
    names the byte where it stopped, and that line goes."""
    block = list(block)
    for _ in range(1000):
        data = b"".join(line + b"\n" for line in block)
        done = subprocess.run(theirs, input=data, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        if done.returncode == 0:
            return block
        found = re.search(rb"at position (\d+)", done.stderr)
        if found is None:
            sys.exit("%s failed: %s" % (" ".join(theirs), done.stderr.decode(errors="replace")))
        bad = data.count(b"\n", 0, int(found.group(1)))
        del block[bad]
    sys.exit("%s refuses too much of the text" % " ".join(theirs))


def agreeing_lines(block, ours, theirs, work):
    """The lines of `block` (bytes, one line each) that both converters turn into the same bytes.
    Only for targets whose line feed is the byte 0x0A."""
    block = iconv_accepts(block, theirs)
    src, a, b = (os.path.join(work, n) for n in ("sel-in", "sel-ours", "sel-theirs"))
    write(src, b"".join(line + b"\n" for line in block))
    run(ours, src, a)
    run(theirs, src, b)
    mine, peer = read(a).split(b"\n"), read(b).split(b"\n")
    if len(mine) != len(peer) or len(mine) != len(block) + 1:
        sys.exit("line counts differ for %s" % " ".join(ours))
    return [line for line, x, y in zip(block, mine, peer) if x == y]


def repeat_to(path, block, size):
    """The block repeated up to `size` bytes, ending with a whole line."""
    with open(path, "wb") as f:
        written = 0
        while written + len(block) <= size:
            f.write(block)
            written += len(block)
        rest = block[:size - written]
        f.write(rest[:rest.rfind(b"\n") + 1])


def cases(nlsconvert):
    """(label, languages, codec, source file codec, nlsconvert argv, iconv argv, checked both ways)"""
    for label, langs, codec, ours, theirs in LEGACY:
        yield ("%s>UTF-8" % label, langs, codec, codec,
               [nlsconvert, "-s", ours, "-t", "UTF-8"], ["iconv", "-f", theirs, "-t", "UTF-8"])
        yield ("UTF-8>%s" % label, langs, codec, "utf-8",
               [nlsconvert, "-s", "UTF-8", "-t", ours], ["iconv", "-f", "UTF-8", "-t", theirs])
    yield ("UTF-8>UCS-2", UCS2_LANGS, "utf-16-le", "utf-8",
           [nlsconvert, "-s", "UTF-8", "-t", "ISO-10646-UCS-2"],
           ["iconv", "-f", "UTF-8", "-t", "UCS-2LE"])


def bmp_only(lines):
    return [line for line in lines if all(ord(c) < 0x10000 for c in line)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--nlsconvert",
                        default=os.path.join(ROOT, "build/release/conversion/nlsconvert/nlsconvert"))
    parser.add_argument("--baseline")
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("pairs", nargs="*")
    args = parser.parse_args()
    if not os.access(args.nlsconvert, os.X_OK):
        sys.exit("no nlsconvert at %s (run scripts/build, or give --nlsconvert)" % args.nlsconvert)

    size = args.megabytes * 1000 * 1000
    worst = 0.0
    with tempfile.TemporaryDirectory(prefix="nlsconvert-bench-") as work:
        print("%-22s %6s %6s %8s %10s %10s %11s%s" % (
            "pair", "wall", "cpu", "dropped", "ours KiB", "iconv KiB", "ours KiB/10",
            "  base wall/cpu" if args.baseline else ""))
        for label, langs, codec, file_codec, ours, theirs in cases(args.nlsconvert):
            if args.pairs and label not in args.pairs:
                continue
            lines = catalogue_lines(langs, codec)
            if codec == "utf-16-le":
                lines = bmp_only(lines)
            encoded = [line.encode(file_codec) for line in lines]
            if codec == "utf-16-le":
                kept = encoded  # no line-by-line selection on a wide target
            else:
                kept = agreeing_lines(encoded, ours, theirs, work)
            if len(kept) < 100:
                sys.exit("%s: too little text in the catalogues (%d lines)" % (label, len(kept)))
            block = b"".join(line + b"\n" for line in kept)
            big, small, a, b = (os.path.join(work, n) for n in ("big", "small", "ours", "theirs"))
            repeat_to(big, block, size)
            repeat_to(small, block, size // 10)

            _, _, rss_ours = run(ours, big, a)
            _, _, rss_theirs = run(theirs, big, b)
            if read(a) != read(b):
                sys.exit("%s: nlsconvert and iconv wrote different bytes" % label)
            _, _, rss_small = run(ours, small, a)

            base = [args.baseline] + ours[1:] if args.baseline else None
            wall, cpu, base_wall, base_cpu = [], [], [], []
            for i in range(args.runs):
                # Each round in another order, so that neither side always runs first.
                order = [0, 1, 2] if base else [0, 1]
                order = order[i % len(order):] + order[:i % len(order)]
                took = {}
                for who in order:
                    argv = (ours, theirs, base)[who]
                    w, c, rss = run(argv, big, b if who == 1 else a)
                    took[who] = (w, c)
                    if who == 0:
                        rss_ours = max(rss_ours, rss)
                    elif who == 1:
                        rss_theirs = max(rss_theirs, rss)
                wall.append(took[0][0] / took[1][0])
                cpu.append(took[0][1] / max(took[1][1], 0.01))
                if base:
                    base_wall.append(took[2][0] / took[1][0])
                    base_cpu.append(took[2][1] / max(took[1][1], 0.01))
            worst = max(worst, statistics.median(wall))
            print("%-22s %6.2f %6.2f %8d %10d %10d %11d%s" % (
                label, statistics.median(wall), statistics.median(cpu), len(lines) - len(kept),
                rss_ours, rss_theirs, rss_small,
                "  %6.2f %6.2f" % (statistics.median(base_wall), statistics.median(base_cpu))
                if base else ""))
            sys.stdout.flush()
            for path in (big, small, a, b):
                os.remove(path)
        print("worst median wall-time ratio %.2f (%d MB inputs, %d paired runs each)" % (
            worst, args.megabytes, args.runs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
