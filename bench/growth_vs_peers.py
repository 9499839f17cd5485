#!/usr/bin/env python3
"""Operations whose cost must grow as their input does, at three sizes 10x apart, beside a peer.

Times, in the same run and on the same input:
  replace   UnicodeString::findAndReplace, 'a' -> 'xyz' over "abab..."   / Python's str.replace
  find      UnicodeString::indexOf of UNITS/100 'a's and a 'b' in 'a's
            ending in a 'b'                                             / Python's str.find
  sections  ADM_pi_section for every section of an info file            / configparser's [name]
  keys      ADM_pi_value for every key of an info file's one section    / configparser's get
  filter    a search filter of LEVELS nested "(&" around "(cn=x)"       / a fixed encoder (below)
Each line gives the best seconds of --runs runs (--median: the median) of ours and of the peer,
and ours / peer (below 1: ours is faster); on a shared machine the best run is the one least
disturbed. The runs are made in --rounds rounds (3) that take the sizes in turn, ours in a process
of its own each time, so that neither a disturbance lasting a second or two nor one slow process
decides a size's figure alone. Per item it then prints the growth exponent of our time between the two
largest sizes, log(t3 / t2) / log(n3 / n2), which must be at most 1.15, and how much the ratio to
the peer grew from the middle size to the largest, which must be at most 1.5. The results of both
sides must agree (the filter's bytes are compared whole). The exit status is 1 when a bound is
missed.

The fixed encoder knows only this filter's shape: it counts the "(&" levels and writes each
level's tag and shortest length around the equality item, from the inside out.

Needs a tree built with -DVQ_BENCH=ON, best a release build, e.g.
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON
  ninja -C build/rel bench_text_growth bench_info_lookups bench_filter_nesting

Usage: bench/growth_vs_peers.py [--build DIR] [--runs N] [--rounds N] [--items a,b,...]
                                [--sizes item=n1,n2,n3 ...]
"""

import argparse
import configparser
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

SIZES = {
    # Past 1,000,000 units the result's buffer passes glibc's largest mmap threshold (32 MB), so
    # every run would time the kernel's first touch of fresh pages rather than the copy.
    "replace": [10000, 100000, 1000000],
    "find": [100000, 1000000, 10000000],
    "sections": [1000, 10000, 100000],
    "keys": [1000, 10000, 100000],
    "filter": [1000, 10000, 100000],
}
PROGRAMS = {
    "replace": "bench_text_growth",
    "find": "bench_text_growth",
    "sections": "bench_info_lookups",
    "keys": "bench_info_lookups",
    "filter": "bench_filter_nesting",
}
MAX_EXPONENT = 1.15
MAX_RATIO_GROWTH = 1.5


STATISTIC = min


def timed(call, runs):
    times = []
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return STATISTIC(times), result


def peer_text(item, n, runs):
    if item == "replace":
        text = "ab" * (n // 2)
        seconds, result = timed(lambda: text.replace("a", "xyz"), runs)
        return seconds, len(result)
    text = "a" * (n - 1) + "b"
    needle = "a" * (n // 100) + "b"
    return timed(lambda: text.find(needle), runs)


def write_info_file(item, n, path):
    with open(path, "w") as out:
        if item == "sections":
            for i in range(n):
                out.write("[section%d]\nkey=value%d\n" % (i, i))
        else:
            out.write("[Keys]\n")
            for i in range(n):
                out.write("key%d=value%d\n" % (i, i))


def peer_info(item, n, path, runs):
    parser = configparser.ConfigParser(interpolation=None)
    parser.read(path)
    if item == "sections":
        names = parser.sections()
        return timed(lambda: sum(1 for name in names if parser[name] is not None), runs)
    keys = parser["Keys"]
    names = list(keys)
    return timed(
        lambda: sum(1 for name in names if parser.get("Keys", name) is not None), runs)


def der_length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def fixed_filter_encoding(text):
    levels = 0
    while text.startswith("(&", 2 * levels):
        levels += 1
    attr, value = text[2 * levels + 1:len(text) - levels - 1].split("=")
    inner = (b"\x04" + der_length(len(attr)) + attr.encode() + b"\x04" + der_length(len(value)) +
             value.encode())
    inner = b"\xa3" + der_length(len(inner)) + inner
    heads = []
    size = len(inner)
    for _ in range(levels):
        head = b"\xa0" + der_length(size)
        heads.append(head)
        size += len(head)
    heads.reverse()
    return b"".join(heads) + inner


def peer_filter(n, runs):
    text = "(&" * n + "(cn=x)" + ")" * n
    return timed(lambda: fixed_filter_encoding(text), runs)


def ours(build, item, n, runs, scratch):
    program = os.path.join(build, "bench", PROGRAMS[item])
    if item in ("replace", "find"):
        args = [item, str(n), str(runs)]
    elif item == "filter":
        args = [str(n), str(runs), os.path.join(scratch, "filter.ber")]
    else:
        args = [item, os.path.join(scratch, "info.inf"), str(runs)]
    out = subprocess.run([program] + args, check=True, capture_output=True, text=True).stdout
    median, best, result = out.split()
    return float(best if STATISTIC is min else median), int(result)


def measure(build, item, n, runs, scratch):
    """Our and the peer's seconds for one size; exits when the results differ."""
    if item in ("sections", "keys"):
        path = os.path.join(scratch, "info.inf")
        write_info_file(item, n, path)
        peer_seconds, peer_result = peer_info(item, n, path, runs)
    elif item == "filter":
        peer_seconds, encoding = peer_filter(n, runs)
        peer_result = len(encoding)
    else:
        peer_seconds, peer_result = peer_text(item, n, runs)
    our_seconds, our_result = ours(build, item, n, runs, scratch)
    if item == "filter":
        with open(os.path.join(scratch, "filter.ber"), "rb") as f:
            if f.read() != encoding:
                sys.exit("filter %d: the encodings differ" % n)
    if our_result != peer_result:
        sys.exit("%s %d: ours gives %d, the peer %d" % (item, n, our_result, peer_result))
    return our_seconds, peer_seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build/rel"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--median", action="store_true")
    parser.add_argument("--items", default=",".join(SIZES))
    parser.add_argument("--sizes", nargs="*", default=[], metavar="ITEM=N1,N2,N3")
    args = parser.parse_args()
    global STATISTIC
    STATISTIC = statistics.median if args.median else min
    sizes = dict(SIZES)
    for spec in args.sizes:
        item, values = spec.split("=")
        sizes[item] = [int(float(v)) for v in values.split(",")]
    for item in args.items.split(","):
        program = os.path.join(args.build, "bench", PROGRAMS[item])
        if not os.access(program, os.X_OK):
            sys.exit("no %s: build with -DVQ_BENCH=ON (see --help)" % program)
    print("%-9s %10s %11s %11s %9s" % ("item", "size", "ours", "peer", "ratio"))
    missed = False
    with tempfile.TemporaryDirectory(prefix="vqgrowth") as scratch:
        for item in args.items.split(","):
            taken = {n: ([], []) for n in sizes[item]}
            for _ in range(max(1, args.rounds)):
                for n in sizes[item]:
                    our_seconds, peer_seconds = measure(args.build, item, n, args.runs, scratch)
                    taken[n][0].append(our_seconds)
                    taken[n][1].append(peer_seconds)
            rows = []
            for n in sizes[item]:
                our_seconds, peer_seconds = STATISTIC(taken[n][0]), STATISTIC(taken[n][1])
                rows.append((n, our_seconds, our_seconds / peer_seconds))
                print("%-9s %10d %10.5fs %10.5fs %9.3f" % (item, n, our_seconds, peer_seconds,
                                                          our_seconds / peer_seconds), flush=True)
            (n2, t2, r2), (n3, t3, r3) = rows[-2], rows[-1]
            exponent = math.log(t3 / t2) / math.log(n3 / n2)
            growth = r3 / r2
            ok = exponent <= MAX_EXPONENT and growth <= MAX_RATIO_GROWTH
            missed = missed or not ok
            print("%-9s exponent %.2f (at most %.2f), ratio grew %.2fx (at most %.1fx): %s" % (
                item, exponent, MAX_EXPONENT, growth, MAX_RATIO_GROWTH,
                "ok" if ok else "MISSED"), flush=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
