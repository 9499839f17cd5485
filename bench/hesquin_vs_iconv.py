#!/usr/bin/env python3
"""The UTF-8 to Big5-HKSCS module beside glibc on a large text, run by hand.

Builds a text of the given size (default 50 MB) from the lines of this machine's zh_TW and zh_HK
gettext catalogues that Python's big5hkscs codec can encode, then, in the same run, times:
  - the module's _icv_iconv through the module loader against glibc's iconv(3) UTF-8 ->
    BIG5-HKSCS, one call over the whole text each, best of --runs (bench_hesquin);
  - the iconv command with HESQUIN (GCONV_PATH naming the staged gconv directory) against it with
    BIG5-HKSCS, wall time, best of --runs, alternating.
Each line ends with the time ratio module / glibc (at most 1.0: the module is as fast or faster).
Both outputs must be identical.

Needs a tree built with -DVQ_BENCH=ON, e.g.
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF -DVQ_BENCH=ON
  cmake --build build/release

Usage: bench/hesquin_vs_iconv.py [--build DIR] [--megabytes N] [--runs N]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

from nlsconvert_vs_iconv import catalogue_lines, repeat_to

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def wall(argv, env, out_path):
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        run = subprocess.run(argv, stdout=out, stderr=subprocess.PIPE, env=env)
        seconds = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(argv), run.stderr.decode(errors="replace")))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build/release"))
    parser.add_argument("--megabytes", type=int, default=50)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench/bench_hesquin")
    if not os.access(bench, os.X_OK):
        sys.exit("no %s: build with -DVQ_BENCH=ON (see --help)" % bench)
    env = dict(os.environ,
               VQ_ICV_MODULE_DIR=os.path.join(args.build, "iconv/modules"),
               GCONV_PATH=os.path.join(args.build, "gconv"))
    lines = catalogue_lines(["zh_TW", "zh_HK"], "big5hkscs")
    with tempfile.TemporaryDirectory(prefix="hesquin-bench-") as work:
        text = os.path.join(work, "text")
        block = b"".join(line.encode("utf-8") + b"\n" for line in lines)
        repeat_to(text, block, args.megabytes * 1000 * 1000)
        print("text: %d bytes of UTF-8 from %d catalogue lines" % (os.path.getsize(text), len(lines)))
        print("%-34s %10s %10s %8s" % ("", "module", "glibc", "ratio"))
        sys.stdout.flush()
        run = subprocess.run([bench, text, str(args.runs)], env=env)
        if run.returncode != 0:
            return run.returncode
        ours_out, glibc_out = os.path.join(work, "ours"), os.path.join(work, "glibc")
        best_ours = best_glibc = float("inf")
        for _ in range(args.runs):
            best_ours = min(best_ours, wall(["iconv", "-f", "UTF-8", "-t", "HESQUIN", text], env,
                                            ours_out))
            best_glibc = min(best_glibc, wall(["iconv", "-f", "UTF-8", "-t", "BIG5-HKSCS", text],
                                              env, glibc_out))
        with open(ours_out, "rb") as a, open(glibc_out, "rb") as b:
            if a.read() != b.read():
                sys.exit("the iconv command's outputs differ")
        print("%-34s %9.3fs %9.3fs %8.2f" % ("iconv command HESQUIN vs BIG5-HKSCS", best_ours,
                                              best_glibc, best_ours / best_glibc))
    return 0


if __name__ == "__main__":
    sys.exit(main())
