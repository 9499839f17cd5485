#!/usr/bin/env python3
"""Form parameters through the servlet plug-in beside Python's urllib.parse.parse_qs, run by hand.

Starts vq-httpd with the sample configuration (webserver/examples), then, in the same run, for
bodies of 1,000, 10,000 and 100,000 parameters ("p<i>=<i>", every tenth name given twice):
  - POSTs the body to the form servlet /ctx/form, which reads every name and every value of every
    name through the plug-in's natives and lists them (wall time of the whole request over one
    loopback connection, as http.client sees it);
  - runs parse_qs over the same body (keep_blank_values=True), which only parses.
Each is the median of --rounds after a warm-up; the lines give the time per parameter and the
ratio plug-in / parse_qs, which stays flat as the count grows when the plug-in's work per parameter
does not grow with the count. The servlet's answer must list exactly what parse_qs read.

Needs a build without sanitizers, e.g.
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF \\
    -DVQ_SUBSYSTEMS="platform;webserver"
  ninja -C build/rel servlet_example

Usage: bench/form_params_vs_parse_qs.py [--build DIR] [--rounds N]
"""

import argparse
import http.client
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sample_server  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
COUNTS = (1000, 10000, 100000)


def form_body(count):
    pairs = []
    for i in range(count):
        pairs.append("p%d=%d" % (i, i))
        if i % 10 == 9 and len(pairs) < count:
            pairs.append("p%d=again" % (i - 9))
    return "&".join(pairs[:count])


def listing(body):
    """The form servlet's answer for parse_qs's reading: names first-seen, values in order."""
    parsed = urllib.parse.parse_qs(body, keep_blank_values=True)
    lines = [n + "=" + v + "\n" for n, values in parsed.items() for v in values]
    return ("".join(lines) + "content-length=-1\n").encode()


def post(port, body):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=3600)
    start = time.perf_counter()
    conn.request("POST", "/ctx/form", body=body,
                 headers={"Content-Type": "application/x-www-form-urlencoded"})
    response = conn.getresponse()
    data = response.read()
    seconds = time.perf_counter() - start
    conn.close()
    return seconds, response.status, data


def parse_seconds(body):
    start = time.perf_counter()
    urllib.parse.parse_qs(body, keep_blank_values=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build/release"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="form-bench-")
    server, port = sample_server.start(os.path.abspath(args.build), work,
                                       "MaxRequestBody 4194304\n")
    try:
        print("%-11s %9s %16s %16s %8s" % ("parameters", "bytes", "plug-in us/param",
                                           "parse_qs us/param", "ratio"))
        for count in COUNTS:
            body = form_body(count)
            seconds, status, data = post(port, body)  # warm-up, and the answer checked
            if status != 200 or data != listing(body):
                sys.exit("the form servlet's answer for %d parameters differs from parse_qs's"
                         " (status %d)" % (count, status))
            ours = statistics.median(post(port, body)[0] for _ in range(args.rounds))
            theirs = statistics.median(parse_seconds(body) for _ in range(args.rounds))
            print("%-11d %9d %16.2f %16.2f %8.1f" % (count, len(body), ours / count * 1e6,
                                                     theirs / count * 1e6, ours / theirs))
            sys.stdout.flush()
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
