#!/usr/bin/env python3
"""murvane's walks on a chain of folders beside a Python lstat walk of the same tree: filter_dir,
dir_state_save and dir_state_check (of the unchanged tree) on chains of 200, 2,000 and 20,000
folders "d" (one file at the bottom), and a walk that lists every folder from its parent's
descriptor, lstats every entry and writes every name, as murvane's walks do. The least of the
runs (another load on the machine only adds to a run), processor time (user + system: on a busy
machine the wall time drifts with the load) and wall time; the Python walk's own, measured in its
process, since the interpreter's start would otherwise hide how the walk grows. Prints, per
command, the growth exponent between the two deepest chains (goal: at most 1.15) and how much its
ratio to the Python walk grows from the middle chain to the deepest (goal: at most 1.5 times),
then the peak memory of each command beside find's on the deepest chain.

  scripts/build    (or any release build holding murvane; a sanitized build measures the sanitizers)
  bench/murvane_walk_vs_python.py [BUILD_DIR] [--murvane PATH] [--depths 200,2000,20000] [--runs 5]
      [--limit SECONDS]
"""
import argparse
import math
import os
import resource
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COMMANDS = ("filter_dir", "dir_state_save", "dir_state_check")


def make_chain(root, depth):
    os.mkdir(root)
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(depth):
        os.mkdir("d", dir_fd=fd)
        child = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = child
    os.close(os.open("bottom", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))
    os.close(fd)


def python_walk(root):
    """The peer: every folder opened from its parent's descriptor without following a link, each
    entry lstat'ed there and its name written; the folders still to walk wait open."""
    cpu, wall = time.process_time(), time.perf_counter()
    out = sys.stdout
    flags = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW
    waiting = [(os.open(root, os.O_RDONLY | os.O_DIRECTORY), "")]
    while waiting:
        fd, name = waiting.pop()
        with os.scandir(fd) as entries:
            for entry in entries:
                child = name + "/" + entry.name
                st = os.stat(entry.name, dir_fd=fd, follow_symlinks=False)
                out.write(child + "\n")
                if (st.st_mode & 0o170000) == 0o040000:
                    waiting.append((os.open(entry.name, flags, dir_fd=fd), child))
        os.close(fd)
    out.flush()
    print(f"{time.perf_counter() - wall} {time.process_time() - cpu}", file=sys.stderr)


def cpu_now():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(argv, stdin=None, limit=None):
    """(wall, processor) seconds of argv with its output thrown away, or why there are none (it
    failed, or ran past `limit` seconds). The Python walk gives its own on standard error."""
    cpu = cpu_now()
    start = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        try:
            done = subprocess.run(argv, stdin=stdin, stdout=sink, stderr=subprocess.PIPE,
                                  timeout=limit, check=False)
        except subprocess.TimeoutExpired:
            return f"past {limit:g} s"
    if argv[0] == sys.executable and done.returncode == 0:
        wall, cpu = done.stderr.split()
        return float(wall), float(cpu)
    if done.returncode != 0 or done.stderr:
        print(f"  {argv[1]}: status {done.returncode} "
              f"{done.stderr.decode(errors='replace')[:200]!r}", file=sys.stderr)
        if done.returncode < 0:
            return f"killed by signal {-done.returncode}"
        return f"status {done.returncode}"
    return time.perf_counter() - start, cpu_now() - cpu


def peak_kb(argv, stdin=None, limit=None):
    """Maximum resident set size of argv in KB, through /usr/bin/time -v (a run that fails is
    measured all the same); None past `limit` seconds."""
    with open(os.devnull, "wb") as sink:
        try:
            done = subprocess.run(["/usr/bin/time", "-v"] + argv, stdin=stdin, stdout=sink,
                                  stderr=subprocess.PIPE, timeout=limit, check=False)
        except subprocess.TimeoutExpired:
            return None
    for line in done.stderr.decode(errors="replace").splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    return None


def least_of(runs, argv, state=None, limit=None):
    walls, cpus = [], []
    for _ in range(runs):
        with open(state, "rb") if state else open(os.devnull, "rb") as stdin:
            got = timed(argv, stdin=stdin, limit=limit)
        if isinstance(got, str):
            return got
        walls.append(got[0])
        cpus.append(got[1])
    return min(walls), min(cpus)


def command_argv(murvane, command, work, tree):
    if command == "dir_state_check":
        return [murvane, command, tree]
    return [murvane, command, os.path.join(work, "all"), tree]


def measure(args, murvane, work):
    """times[command][depth] = (wall, cpu) or why not; peer[depth] likewise; peaks of the
    deepest."""
    times = {command: {} for command in COMMANDS}
    peer, peaks = {}, {}
    for depth in args.depths:
        tree = os.path.join(work, f"chain{depth}")
        make_chain(tree, depth)
        state = os.path.join(work, f"state{depth}")
        with open(state, "wb") as f:
            subprocess.run(command_argv(murvane, "dir_state_save", work, tree), stdout=f,
                           stderr=subprocess.DEVNULL, check=False)
        for command in COMMANDS:
            argv = command_argv(murvane, command, work, tree)
            times[command][depth] = least_of(
                args.runs, argv, state if command == "dir_state_check" else None, args.limit)
        peer[depth] = least_of(args.runs, [sys.executable, __file__, "--walk", tree])
        print(f"depth {depth}: done", file=sys.stderr)
        if depth == args.depths[-1]:
            for command in COMMANDS:
                argv = command_argv(murvane, command, work, tree)
                with open(state if command == "dir_state_check" else os.devnull, "rb") as stdin:
                    peaks[command] = peak_kb(argv, stdin=stdin, limit=args.limit)
            peaks["find"] = peak_kb(["find", tree, "-printf", "/%P\n"])
            peaks["python"] = peak_kb([sys.executable, __file__, "--walk", tree])
        subprocess.run(["rm", "-rf", tree, state], check=False)
    return times, peer, peaks


def exponent(t_small, t_large, d_small, d_large):
    return math.log(t_large / t_small) / math.log(d_large / d_small)


def report(args, times, peer, peaks):
    middle, deepest = args.depths[-2], args.depths[-1]
    print("| command | depth | murvane s (cpu / wall) | Python walk s (cpu / wall) | ratio (cpu) |")
    print("|---|---|---|---|---|")
    verdicts = []
    for command in COMMANDS:
        for depth in args.depths:
            got, theirs = times[command][depth], peer[depth]
            if isinstance(got, str):
                print(f"| {command} | {depth:,} | {got} | "
                      f"{theirs[1]:.3f} / {theirs[0]:.3f} | |")
                continue
            print(f"| {command} | {depth:,} | {got[1]:.3f} / {got[0]:.3f} | "
                  f"{theirs[1]:.3f} / {theirs[0]:.3f} | {got[1] / theirs[1]:.2f} |")
        a, b = times[command][middle], times[command][deepest]
        if isinstance(a, str) or isinstance(b, str):
            verdicts.append(f"{command}: not measured at both deepest chains")
            continue
        grow = exponent(a[1], b[1], middle, deepest)
        ratio_growth = (b[1] / peer[deepest][1]) / (a[1] / peer[middle][1])
        verdicts.append(
            f"{command}: growth exponent {grow:.2f} (goal <= 1.15: "
            f"{'met' if grow <= 1.15 else 'missed'}), wall {exponent(a[0], b[0], middle, deepest):.2f}; "
            f"ratio to the Python walk grows {ratio_growth:.2f} times (goal <= 1.5: "
            f"{'met' if ratio_growth <= 1.5 else 'missed'})")
    peer_grow = exponent(peer[middle][1], peer[deepest][1], middle, deepest)
    verdicts.append(f"Python walk: growth exponent {peer_grow:.2f}")
    print()
    for line in verdicts:
        print(line)
    print()
    print(f"peak memory at depth {deepest:,} (KB): " +
          ", ".join(f"{name} {kb}" for name, kb in peaks.items()))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--walk":
        python_walk(sys.argv[2])
        return
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("build", nargs="?", default=os.path.join(TOP, "build/release"))
    p.add_argument("--murvane", help="the program to measure (default: the build's)")
    p.add_argument("--depths", default="200,2000,20000")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--limit", type=float, default=None,
                   help="seconds after which a run counts as not measured")
    args = p.parse_args()
    args.depths = [int(d) for d in args.depths.split(",")]
    murvane = args.murvane or os.path.join(args.build, "archivediff/murvane")
    if not os.access(murvane, os.X_OK):
        sys.exit(f"no murvane at {murvane}: build first (scripts/build)")
    with tempfile.TemporaryDirectory(prefix="murvane-walk-") as work:
        with open(os.path.join(work, "all"), "w", encoding="utf-8") as f:
            f.write("+ /\n")
        times, peer, peaks = measure(args, murvane, work)
    report(args, times, peer, peaks)


if __name__ == "__main__":
    main()
