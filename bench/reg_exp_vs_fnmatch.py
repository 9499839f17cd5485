#!/usr/bin/env python3
"""The shell-expression matcher beside Python's fnmatch on its pathological cases, run by hand.

Times RegExp::search (bench_reg_exp, median of --runs) and fnmatch.fnmatchcase on the same texts
in the same run: 100,000 x '*a' and 100,000 x '(a|b)' against 100,000 x 'a', 150 x '*(a|b)' + 'c'
against 5,000 x 'ab', and 40 x '(a|aa)' + 'c' + 800 x 'x' against 16,200 x 'a'. fnmatch has no
unions: '(a|b)' becomes '[ab]', and '(a|aa)' repeated 40 times becomes the 41 patterns of 40 to
80 'a's, tried in turn. fnmatch is timed on its first call of a pattern (translation and
compilation included, as RegExp::search pays its validity check on every call) and on a call with
the compiled pattern cached (median of --runs). Both answers must agree. Each line ends with the
ratios ours / fnmatch (below 1: the matcher is faster).

Needs a tree built with -DVQ_BENCH=ON, e.g.
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF -DVQ_BENCH=ON
  cmake --build build/release --target bench_reg_exp

Usage: bench/reg_exp_vs_fnmatch.py [--build DIR] [--runs N]
"""

import argparse
import fnmatch
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# name -> (text, fnmatch patterns whose any() is the answer), the cases of bench_reg_exp.
PEER_CASES = {
    "stars": ("a" * 100000, ["*a" * 100000]),
    "unions": ("a" * 100000, ["[ab]" * 100000]),
    "stars-before-unions": ("ab" * 5000, ["*[ab]" * 150 + "c"]),
    "unequal-alternatives": ("a" * 16200, ["a" * k + "c" + "x" * 800 for k in range(40, 81)]),
}


def peer(text, patterns):
    return any(fnmatch.fnmatchcase(text, p) for p in patterns)


def timed(call):
    start = time.perf_counter()
    answer = call()
    return answer, time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build/release"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench/bench_reg_exp")
    if not os.access(bench, os.X_OK):
        sys.exit("no %s: build with -DVQ_BENCH=ON (see --help)" % bench)
    ours = {}
    for line in subprocess.run([bench, str(args.runs)], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        name, answer, seconds = line.split()
        ours[name] = (answer == "1", float(seconds))
    print("%-22s %6s %10s %12s %12s %8s %8s" % ("case", "answer", "ours", "fnmatch 1st",
                                                "fnmatch", "ratio 1st", "ratio"))
    for name, (text, patterns) in PEER_CASES.items():
        fnmatch._compile_pattern.cache_clear()
        answer, first = timed(lambda: peer(text, patterns))
        cached = statistics.median(timed(lambda: peer(text, patterns))[1]
                                   for _ in range(args.runs))
        our_answer, our_time = ours[name]
        if our_answer != answer:
            sys.exit("%s: the matcher answers %s, fnmatch %s" % (name, our_answer, answer))
        print("%-22s %6d %9.4fs %11.4fs %11.4fs %8.4f %8.4f" % (
            name, answer, our_time, first, cached, our_time / first, our_time / cached))
    return 0


if __name__ == "__main__":
    sys.exit(main())
