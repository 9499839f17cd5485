#!/usr/bin/python3
"""A package contents list made from this machine's package database (/var/lib/dpkg/info):
one line "PATH TYPE none" per packaged name, where TYPE is "d" for a directory, the given
conffile type for a configuration file, and "f" for anything else.

  dpkg_contents.py contents [CONFFILE_TYPE]   the contents list (CONFFILE_TYPE defaults to "e")
  dpkg_contents.py conffiles                  the configuration files, one per line

Names holding blanks or "=" cannot be written in a contents list and are left out.
"""
import glob
import os
import sys

INFO = "/var/lib/dpkg/info"


def conffiles():
    names = set()
    for path in glob.glob(os.path.join(INFO, "*.conffiles")):
        with open(path, "rb") as f:
            for line in f:
                fields = line.split()
                # Newer databases may flag a line ("remove-on-upgrade /etc/x"): the name is last.
                if fields and fields[-1].startswith(b"/"):
                    names.add(fields[-1])
    return names


def packaged():
    names = []
    for path in sorted(glob.glob(os.path.join(INFO, "*.list"))):
        with open(path, "rb") as f:
            for line in f:
                name = line.rstrip(b"\n")
                if name and not any(c in name for c in b" \t="):
                    names.append(name)
    return names


def main():
    out = sys.stdout.buffer
    names = packaged()
    # A configuration file flagged for removal is no longer in its package's list.
    conf = conffiles() & set(names)
    if sys.argv[1] == "conffiles":
        for name in sorted(conf):
            out.write(name + b"\n")
        return 0
    conf_type = sys.argv[2].encode() if len(sys.argv) > 2 else b"e"
    for name in names:
        if name in conf:
            kind = conf_type
        elif os.path.isdir(name) and not os.path.islink(name):
            kind = b"d"
        else:
            kind = b"f"
        out.write(name + b" " + kind + b" none\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
