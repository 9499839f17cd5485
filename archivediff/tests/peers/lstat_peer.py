#!/usr/bin/python3
"""Independent view of murvane's state lists and tree comparisons, from os.lstat.

  lstat_peer.py state ROOT [OLDROOT] < state-list
      Checks every state line: its fields must equal this encoder's over os.lstat of the name
      under ROOT; an "N" line must name something missing or different under OLDROOT; an "O" line
      must name something missing under ROOT, with OLDROOT's fields. Prints each name with its
      tag ("-" for a plain line); exits 1 after listing every mismatch.
  lstat_peer.py compare ROOT_A ROOT_B [full] < names
      Prints the names that differ between the roots by their lstat fields and, with "full",
      regular files whose contents differ according to cmp.
"""
import os
import stat
import subprocess
import sys


def number(value):
    value &= 0xFFFFFFFF
    return bytes(0x40 + ((value >> (4 * i)) & 0xF) for i in range(8))


def seconds(st):
    return st.st_mtime_ns // 1_000_000_000


def is_device(mode):
    return stat.S_ISCHR(mode) or stat.S_ISBLK(mode)


def encode(path):
    st = os.lstat(path)
    fields = [number(st.st_mode), number(st.st_uid), number(st.st_gid)]
    if stat.S_ISDIR(st.st_mode):
        fields.append(b"d")
    elif stat.S_ISLNK(st.st_mode):
        fields += [b"l", os.readlink(path)]
    elif is_device(st.st_mode):
        fields += [number(seconds(st)), b""]
    else:
        fields += [number(seconds(st)), number(st.st_size)]
    return fields


def differ(a_path, b_path):
    a, b = os.lstat(a_path), os.lstat(b_path)
    if (a.st_mode, a.st_uid, a.st_gid) != (b.st_mode, b.st_uid, b.st_gid):
        return True
    if stat.S_ISDIR(a.st_mode):
        return False
    if stat.S_ISLNK(a.st_mode):
        return os.readlink(a_path) != os.readlink(b_path)
    if seconds(a) != seconds(b):
        return True
    return not is_device(a.st_mode) and a.st_size != b.st_size


def exists(path):
    return os.path.lexists(path)


def check_state(root, old_root, lines):
    problems = []
    in_states = False
    for line in lines:
        if not in_states:
            in_states = line == b"checklist"
            continue
        if line.startswith(b"\\"):
            continue
        fields = line.split(b"\t")
        name, rest = fields[0], fields[1:]
        path = root + b"/" + name
        tag = b"-"
        if rest[:1] == [b"N"]:
            tag = b"N"
            if old_root is None or not exists(path):
                problems.append(b"N line without an old root or a current name: " + name)
            elif exists(old_root + b"/" + name) and not differ(path, old_root + b"/" + name):
                problems.append(b"N line for an unchanged name: " + name)
        elif rest[:1] == [b"O"]:
            tag = b"O"
            if old_root is None or exists(path):
                problems.append(b"O line for a name that exists: " + name)
            elif rest[1:] != encode(old_root + b"/" + name):
                problems.append(b"O fields differ: " + line)
        else:
            if rest != encode(path):
                problems.append(b"fields differ: " + line + b" expected " + b"\t".join(encode(path)))
            if old_root is not None:
                old = old_root + b"/" + name
                if not exists(old) or differ(path, old):
                    problems.append(b"changed name without its N line: " + name)
        sys.stdout.buffer.write(tag + b" " + name + b"\n")
    for problem in problems:
        sys.stderr.buffer.write(problem + b"\n")
    return 1 if problems or not in_states else 0


def compare(root_a, root_b, full, lines):
    for name in lines:
        a, b = root_a + b"/" + name, root_b + b"/" + name
        if not exists(b) or differ(a, b):
            changed = True
        elif full and stat.S_ISREG(os.lstat(a).st_mode):
            changed = subprocess.run(["cmp", "-s", a, b]).returncode != 0
        else:
            changed = False
        if changed:
            sys.stdout.buffer.write(name + b"\n")
    return 0


def main():
    lines = sys.stdin.buffer.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    args = [os.fsencode(a) for a in sys.argv[2:]]
    if sys.argv[1] == "state":
        return check_state(args[0], args[1] if len(args) > 1 else None, lines)
    return compare(args[0], args[1], len(args) > 2 and args[2] == b"full", lines)


if __name__ == "__main__":
    sys.exit(main())
