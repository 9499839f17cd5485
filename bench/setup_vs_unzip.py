#!/usr/bin/env python3
"""The whole silent installation beside unzip: the sample suite plus a product of 20,000 small
files (a few hundred bytes each, deflated, in 200 folders), installed with `setup -s -f` into a
new server root (its checks against a private slapd and its product programs included) against
`unzip -o -qq` of every archive of the suite into a new folder (one unzip per archive); then both
again over their own output (the reinstall, where setup skips every unchanged file). Median of
five runs of each, the two programs alternating; prints both ratios (setup / unzip). The goal is
setup at most 1.2 times unzip for the first installation.

  scripts/build    (or any build holding setup; a sanitized build measures the sanitizers)
  bench/setup_vs_unzip.py [BUILD_DIR] [--runs 5] [--files 20000]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENERATOR = os.path.join(TOP, "installer/examples/make_sample_suite.py")
SLAPD_SCRIPT = os.path.join(TOP, "setupkit/tests/support/kit-slapd.sh")


def read_env(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            values[key] = value.strip("'")
    return values


def timed(argv, **kwargs):
    """Runs argv; its wall time and its processor time (user + system, its children's included:
    on a busy machine the wall time drifts with the load, the processor time much less)."""
    cpu = cpu_now()
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)
    _, err = child.communicate()
    elapsed = time.perf_counter() - start
    if child.returncode != 0:
        sys.exit(f"{argv[0]} exited with {child.returncode}: {err.decode(errors='replace')}")
    return elapsed, cpu_now() - cpu


def cpu_now():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("build", nargs="?", default=os.path.join(TOP, "build/release"))
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--files", type=int, default=20000)
    args = p.parse_args()
    setup = os.path.join(os.path.abspath(args.build), "installer/setup/setup")
    if not os.access(setup, os.X_OK):
        sys.exit(f"{setup} is missing (run scripts/build)")

    work = tempfile.mkdtemp(prefix="vq-setup-bench.")
    slapd_state = os.path.join(work, "slapd")
    try:
        subprocess.run(["sh", SLAPD_SCRIPT, "start", slapd_state], check=True,
                       stdout=subprocess.DEVNULL)
        env = read_env(os.path.join(slapd_state, "state/env"))
        suite = os.path.join(work, "suite")
        answers = os.path.join(work, "answers.inf")
        user, group = ("nobody", "nogroup") if os.getuid() == 0 else (
            subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip(),
            subprocess.run(["id", "-gn"], capture_output=True, text=True).stdout.strip())
        subprocess.run([sys.executable, GENERATOR, suite, "--setup", setup, "--bulk-files",
                        str(args.files), "--answers", answers, "--url", env["KIT_URL"],
                        "--admin", env["KIT_ADMIN_ID"], "--password", env["KIT_ADMIN_PW"],
                        "--domain", "example.test", "--server-root", "@ROOT@", "--user", user,
                        "--group", group], check=True)
        with open(answers, encoding="utf-8") as f:
            answer_text = f.read()
        archives = sorted(os.path.join(d, name) for d, _, names in os.walk(suite)
                          for name in names if name.endswith(".zip"))
        home, tmp = os.path.join(work, "home"), os.path.join(work, "tmp")
        os.makedirs(home)
        os.makedirs(tmp)
        setup_env = dict(os.environ, HOME=home, TMPDIR=tmp)
        setup_env.pop("TERM", None)

        def unzip_all(target):
            runs = [timed(["unzip", "-o", "-qq", a, "-d", target]) for a in archives]
            return sum(r[0] for r in runs), sum(r[1] for r in runs)

        def setup_into(n):
            root = os.path.join(work, f"root{n}")
            # What an administration server would have made for this root (not timed).
            subprocess.run(["sh", SLAPD_SCRIPT, "seed", slapd_state, root], check=True)
            path = os.path.join(work, f"answers{n}.inf")
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                f.write(answer_text.replace("@ROOT@", root))
            return timed([os.path.join(suite, "setup"), "-s", "-f", path], env=setup_env,
                         cwd=work)

        times = {"unzip": [], "setup": [], "unzip again": [], "setup again": []}
        cpu_times = {name: [] for name in times}
        # The first installations, then the reinstallations over their output; the two programs
        # alternate which goes first.
        for again in ("", " again"):
            for n in range(args.runs):
                pair = [("unzip" + again, lambda: unzip_all(os.path.join(work, f"unzip{n}"))),
                        ("setup" + again, lambda: setup_into(n))]
                for name, run in pair if n % 2 == 0 else reversed(pair):
                    wall, cpu = run()
                    times[name].append(wall)
                    cpu_times[name].append(cpu)

        median = {name: statistics.median(values) for name, values in times.items()}
        print(f"{args.files} small files plus the sample suite, {len(archives)} archives, "
              f"median of {args.runs} runs (seconds):")
        for name, value in median.items():
            print(f"  {name:12s} {value:8.3f}   (runs: {' '.join(f'{v:.3f}' for v in times[name])})")
        cpu = {name: statistics.median(values) for name, values in cpu_times.items()}
        print("processor time (user + system), median (seconds):")
        for name, value in cpu.items():
            print(f"  {name:12s} {value:8.3f}")
        first = median["setup"] / median["unzip"]
        again = median["setup again"] / median["unzip again"]
        print(f"first installation: setup / unzip = {first:.2f} (goal <= 1.2: "
              f"{'met' if first <= 1.2 else 'not met'}); processor time "
              f"{cpu['setup'] / cpu['unzip']:.2f}")
        print(f"reinstallation:     setup / unzip = {again:.2f}; processor time "
              f"{cpu['setup again'] / cpu['unzip again']:.2f}")
        return 0
    finally:
        subprocess.run(["sh", SLAPD_SCRIPT, "stop", slapd_state], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
