"""The work of scripts/lint: chooses the files, runs clang-tidy over them side by side and prints
each finding once (a header's findings come from every file that includes it).

    lint_files.py <repository root> <test build> [--all | --base <revision>]

The compile commands are the test build's, without what only GCC knows (the precompiled header,
GCC-only options), without -Werror and without the layering checks' deliberate failures, in
<test build>/lint/compile_commands.json. A header is checked through the source files the build
says include it (ninja's dependency records); with --all every header is reached that way. Only the
checks of .clang-tidy count: what clang itself says about code GCC compiles is left to GCC.
Two findings are the lint's own: a C or C++ source the compile commands do not hold (so no check
would read it), and a NOLINT that does not name the checks it silences.
"""

import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

SOURCES = (".c", ".cpp")
HEADERS = (".h",)
# Options clang does not take, and the precompiled header GCC made.
DROPPED = {"-fno-eliminate-unused-debug-types", "-Winvalid-pch", "-Wno-error=invalid-pch", "-Werror"}
# NOLINT, NOLINTNEXTLINE, NOLINTBEGIN or NOLINTEND without its parenthesised list of checks.
BARE_NOLINT = re.compile(r"NOLINT(NEXTLINE|BEGIN|END)?(?!\(|[A-Z])")
FINDING = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*) \[(readability-[a-z-]+)\]$")


def git(root, *args):
    return subprocess.run(["git", "-C", root, *args], check=True, capture_output=True,
                          text=True).stdout.split("\n")


def changed_files(root, base):
    if base is None:
        base = git(root, "merge-base", "HEAD", "main")[0]
    names = set(git(root, "diff", "--name-only", "--diff-filter=d", base))
    names |= set(git(root, "ls-files", "--others", "--exclude-standard"))
    return sorted(os.path.join(root, n) for n in names if n.endswith(SOURCES + HEADERS))


def all_files(root):
    names = git(root, "ls-files", "*.c", "*.cpp", "*.h")
    return sorted(os.path.join(root, n) for n in names if n)


def including_sources(build, headers):
    """The source files whose objects the build records as including one of the headers."""
    wanted = {os.path.realpath(h) for h in headers}
    records = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True,
                             text=True).stdout
    sources, current = set(), []
    for line in records.splitlines() + [""]:
        if not line.strip():
            if current and any(os.path.realpath(h) in wanted for h in current[1:]):
                sources.add(os.path.realpath(current[0]))
            current = []
            continue
        if line.startswith("    "):
            path = line.strip()
            current.append(path if os.path.isabs(path) else os.path.join(build, path))
    return sources


def lint_database(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    cleaned = []
    for entry in entries:
        args = entry.get("arguments") or shlex.split(entry["command"])
        if "-DVQ_LAYERING_REACH" in args:
            continue
        kept, skip = [], False
        for arg in args:
            if skip:
                skip = False
                continue
            if arg == "-include":
                skip = True
                continue
            if arg not in DROPPED:
                kept.append(arg)
        cleaned.append({"directory": entry["directory"], "file": entry["file"], "arguments": kept})
    folder = os.path.join(build, "lint")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(cleaned, f)
    return folder, {os.path.realpath(e["file"]) for e in cleaned}


def run_tidy(database, path):
    done = subprocess.run(["clang-tidy", "--quiet", "-p", database, path],
                          capture_output=True, text=True)
    return done.stdout


def findings(output):
    """(file, line, column, text, check) of each finding, the file with links resolved."""
    for line in output.splitlines():
        m = FINDING.match(line)
        if m:
            yield (os.path.realpath(m.group(1)), int(m.group(2)), int(m.group(3)), m.group(5),
                   m.group(6))


def bare_nolints(paths):
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = BARE_NOLINT.search(line)
                if m:
                    yield (os.path.realpath(path), number, m.start() + 1,
                           "NOLINT without the checks it silences and why", "lint-nolint")


def main(argv):
    root, build, rest = os.path.realpath(argv[0]), argv[1], argv[2:]
    if rest == ["--all"]:
        files = all_files(root)
    elif len(rest) == 2 and rest[0] == "--base":
        files = changed_files(root, rest[1])
    elif not rest:
        files = changed_files(root, None)
    else:
        sys.stderr.write("usage: scripts/lint [--all | --base <revision>]\n")
        return 2
    database, compiled = lint_database(build)
    wanted = set(os.path.realpath(f) for f in files)
    sources = {os.path.realpath(f) for f in files if f.endswith(SOURCES)}
    seen = set(bare_nolints(files))
    # Every source has a command: the side trees' programs get theirs from the main tree's
    # lint-only object libraries (cmake/VqSideTrees.cmake, _vq_lint_only).
    for path in sorted(sources - compiled):
        seen.add((path, 1, 1, "no compile command: the lint cannot read this source",
                  "lint-compile-command"))
    sources &= compiled
    headers = [f for f in files if f.endswith(HEADERS)]
    if headers and rest != ["--all"]:
        sources |= including_sources(build, headers) & compiled
    files = sorted(sources)
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for output in pool.map(lambda f: run_tidy(database, f), files):
            for finding in findings(output):
                if finding in seen:
                    continue
                # Only the files asked for: a header's findings come with the first file that
                # includes it, and unchanged files are not this change's business.
                if finding[0] not in wanted:
                    continue
                seen.add(finding)
    for path, line, column, text, check in sorted(seen):
        print(f"{os.path.relpath(path, root)}:{line}:{column}: {text} [{check}]")
    print(f"lint: {len(files)} files, {len(seen)} findings", file=sys.stderr)
    return 1 if seen else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
