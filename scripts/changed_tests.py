"""The quick tier's choice of tests (scripts/test --quick), run with the build's VQ_PYTHON.

    changed_tests.py select <build> [--all]
        writes <build>/quick/selection, the test numbers for `ctest -I`, and prints what it chose
    changed_tests.py record <build> <junit report>
        stamps every chosen test the report shows passed

A test belongs to the quick tier unless it carries one of the labels the tier leaves out (the list
VQ_QUICK_EXCLUDED_LABELS of cmake/VqTests.cmake, written into <build>/quick/excluded-labels) or
sets up or cleans up a fixture (ctest adds those itself for the tests that need them). Of these it
chooses, unless --all is given, the tests that never passed and those whose inputs differ from the
inputs of their last pass: the command, the working folder and the environment, and the content of
every file they name: the program, the files among its arguments and its REQUIRED_FILES (the
programs and the data folder vq_add_test records). A folder counts by the names, sizes and times
of the files in it; a file by a digest of its bytes, so a program linked again to the same bytes
counts as unchanged.
"""

import hashlib
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

FIXTURE_STEPS = ("FIXTURES_SETUP", "FIXTURES_CLEANUP")


def quick_dir(build):
    return os.path.join(build, "quick")


def load_json(path, default):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return default


def save_json(path, value):
    temporary = path + ".new"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(value, f, indent=0, sort_keys=True)
    os.replace(temporary, path)


class Digests:
    """File digests, kept between runs and recomputed only when a file's size or time changed."""

    def __init__(self, path):
        self.path = path
        self.known = load_json(path, {})

    def of(self, path):
        try:
            st = os.stat(path)
        except OSError:
            return "missing"
        if os.path.isdir(path):
            return self.of_folder(path)
        key = [st.st_size, st.st_mtime_ns]
        entry = self.known.get(path)
        if entry is not None and entry[:2] == key:
            return entry[2]
        h = hashlib.blake2b(digest_size=20)
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        self.known[path] = key + [h.hexdigest()]
        return h.hexdigest()

    @staticmethod
    def of_folder(path):
        h = hashlib.blake2b(digest_size=20)
        for parent, dirs, files in os.walk(path):
            dirs.sort()
            for name in sorted(files):
                full = os.path.join(parent, name)
                try:
                    st = os.lstat(full)
                except OSError:
                    continue
                h.update(f"{os.path.relpath(full, path)}\0{st.st_size}\0{st.st_mtime_ns}\n".encode())
        return h.hexdigest()

    def save(self):
        save_json(self.path, self.known)


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def as_list(value):
    if value is None:
        return []
    return value if isinstance(value, list) else [value]


def signature(test, props, digests):
    command = test.get("command", [])
    files = [arg for arg in command if os.path.isabs(arg) and os.path.isfile(arg)]
    files += as_list(props.get("REQUIRED_FILES"))
    parts = {
        "command": command,
        "workdir": props.get("WORKING_DIRECTORY", ""),
        "environment": as_list(props.get("ENVIRONMENT")),
        "files": {path: digests.of(path) for path in sorted(set(files))},
    }
    return hashlib.blake2b(json.dumps(parts, sort_keys=True).encode(), digest_size=20).hexdigest()


def select(build, everything):
    here = quick_dir(build)
    os.makedirs(here, exist_ok=True)
    with open(os.path.join(here, "excluded-labels"), encoding="utf-8") as f:
        excluded = set(f.read().split())
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    passed = load_json(os.path.join(here, "passed.json"), {})
    digests = Digests(os.path.join(here, "digests.json"))
    chosen, numbers, unchanged = {}, [], 0
    for number, test in enumerate(tests, start=1):
        props = properties(test)
        if excluded & set(as_list(props.get("LABELS"))):
            continue
        if any(step in props for step in FIXTURE_STEPS):
            continue
        stamp = signature(test, props, digests)
        if not everything and passed.get(test["name"]) == stamp:
            unchanged += 1
            continue
        chosen[test["name"]] = stamp
        numbers.append(str(number))
    digests.save()
    save_json(os.path.join(here, "chosen.json"), chosen)
    with open(os.path.join(here, "selection"), "w", encoding="utf-8") as f:
        f.write(",".join(["0", "0", "0"] + numbers) + "\n")
    print(f"quick tier: {len(numbers)} tests to run, {unchanged} unchanged since they passed")
    return 0


def record(build, report):
    here = quick_dir(build)
    chosen = load_json(os.path.join(here, "chosen.json"), {})
    passed = load_json(os.path.join(here, "passed.json"), {})
    try:
        cases = ElementTree.parse(report).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError):
        cases = []
    for case in cases:
        name = case.get("name")
        if name not in chosen:
            continue
        if case.get("status") == "run" and case.find("failure") is None:
            passed[name] = chosen[name]
        else:
            passed.pop(name, None)
    save_json(os.path.join(here, "passed.json"), passed)
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "select":
        return select(os.path.abspath(argv[1]), "--all" in argv[2:])
    if len(argv) == 3 and argv[0] == "record":
        return record(os.path.abspath(argv[1]), argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
