"""What an installation shows (see vq_install_library in VqInstall.cmake).

    installed_exports.py <prefix> <manifest>

The manifest, written at configure time, has one line per installed library:
    shared <name> <version script>        a shared library (its file name without ".so" and what
                                          follows) and the list of names it may export
    headers <target> <pkg-config file>    a library that installs headers, and its pkg-config
                                          file ("-" when it has none)
Every shared library under <prefix> must have a list. Each name `nm -D --defined-only` shows must
match a pattern of the list's global part (a C name as it is, a C++ name inside extern "C++" as
demangled), and none may belong to the standard library. Every library that installs headers
must have installed its pkg-config file. Exits with 1 after reporting every fault.
"""

import fnmatch
import os
import re
import subprocess
import sys

# The names of the standard library's namespaces, also behind the prefixes of the compiler's own
# objects (vtable for std::..., guard variable for std::...).
STD = re.compile(r"^(?:(?:vtable|VTT|typeinfo|typeinfo name|guard variable|construction vtable)"
                 r" for |(?:non-)?virtual thunk to )*(?:std|__gnu_cxx|__cxxabiv1)::")


def read_list(path):
    """The version nodes and the global patterns of a version script: (nodes, c, cxx)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"#[^\n]*", " ", text)
    nodes, c_names, cxx_names = [], [], []
    for node, body in re.findall(r"([A-Za-z0-9_.]*)\s*\{((?:[^{}]|\{[^{}]*\})*)\}", text):
        if node:
            nodes.append(node)
        body = re.split(r"\blocal\s*:", body)[0]
        for block in re.findall(r'extern\s+"C\+\+"\s*\{([^{}]*)\}', body):
            cxx_names += [p.strip().strip('"') for p in block.split(";") if p.strip()]
        body = re.sub(r'extern\s+"C\+\+"\s*\{[^{}]*\}\s*;?', " ", body)
        body = re.sub(r"\bglobal\s*:", " ", body)
        c_names += [p.strip() for p in body.split(";") if p.strip()]
    return nodes, c_names, cxx_names


def exported(path):
    """(mangled, demangled) of every name the shared library defines in its dynamic table."""
    def names(*flags):
        out = subprocess.run(["nm", "-D", "--defined-only", *flags, path], check=True,
                             capture_output=True, text=True).stdout
        return [line.split(" ", 2)[2] for line in out.splitlines() if line.count(" ") >= 2]
    return list(zip(names(), names("-C")))


def check_library(path, listing):
    """The faults of one installed shared library against its list."""
    nodes, c_names, cxx_names = read_list(listing)
    faults = []
    for mangled, demangled in exported(path):
        name = mangled.split("@")[0]
        if STD.match(demangled):
            faults.append(f"{path}: exports the standard library's {demangled}")
        elif name in nodes or any(fnmatch.fnmatchcase(name, p) for p in c_names):
            continue
        elif any(fnmatch.fnmatchcase(demangled, p) for p in cxx_names):
            continue
        else:
            faults.append(f"{path}: exports {demangled}, which {listing} does not list")
    return faults


def main(prefix, manifest):
    lists, headers = {}, []
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            kind, name, value = line.split()
            if kind == "shared":
                lists[name] = value
            else:
                headers.append((name, value))
    faults = []
    for folder, _, files in os.walk(prefix):
        for file in sorted(files):
            path = os.path.join(folder, file)
            name = re.sub(r"\.so(\.[0-9.]+)?$", "", file)
            if os.path.islink(path) or name == file:
                continue
            if name not in lists:
                faults.append(f"{path}: no list of the names it may export")
                continue
            faults += check_library(path, lists[name])
    for target, pc_file in headers:
        if pc_file == "-":
            faults.append(f"{target}: installs headers but no pkg-config file")
        elif not os.path.isfile(os.path.join(prefix, pc_file)):
            faults.append(f"{target}: {pc_file} was not installed")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: installed_exports.py <prefix> <manifest>")
    sys.exit(main(sys.argv[1], sys.argv[2]))
