#!/usr/bin/env python3
"""Archives for the resource library's tests and fuzz seeds, made with Python's zipfile.

  archive_peer.py zipfile OUT [--comment N] [--prefix N] [--append N] [--stored] NAME=FILE...
      writes OUT from the files (members deflated unless --stored), with an archive comment of
      N bytes, N bytes in front of the archive (offsets not adjusted) or N bytes after it.
  archive_peer.py seeds DIR
      writes small archives and .properties files into DIR, as libFuzzer seeds.
  archive_peer.py bench DIR COUNT
      writes DIR/bench.jar with COUNT .properties members (the benchmark's input).
"""
import io
import os
import sys
import zipfile


def build(members, compression=zipfile.ZIP_DEFLATED, comment=b""):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", compression) as archive:
        for name, content in members:
            archive.writestr(name, content)
        archive.comment = comment
    return data.getvalue()


def make_zipfile(args):
    out = args[0]
    comment = prefix = append = 0
    compression = zipfile.ZIP_DEFLATED
    members = []
    i = 1
    while i < len(args):
        if args[i] in ("--comment", "--prefix", "--append"):
            value = int(args[i + 1])
            if args[i] == "--comment":
                comment = value
            elif args[i] == "--prefix":
                prefix = value
            else:
                append = value
            i += 2
            continue
        if args[i] == "--stored":
            compression = zipfile.ZIP_STORED
            i += 1
            continue
        name, path = args[i].split("=", 1)
        with open(path, "rb") as f:
            members.append((name, f.read()))
        i += 1
    body = build(members, compression, b"c" * comment)
    with open(out, "wb") as f:
        f.write(b"p" * prefix + body + b"a" * append)


def make_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    properties = [
        b"# comment\nkey=value\nother : more\\\n   continued\n",
        b"a\\u0041b=\\u41x\\t\\n\\\r\n  next\nlast",
        b"\xe9=\xe9\n!bang\n=empty key\nk v",
    ]
    for i, text in enumerate(properties):
        with open(os.path.join(folder, "seed%d.properties" % i), "wb") as f:
            f.write(text)
    members = [("com/acme/Messages.properties", properties[0]),
               ("com/acme/Messages_de.properties", properties[1] * 20),
               ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n")]
    seeds = {
        "deflated.zip": build(members),
        "stored.zip": build(members, zipfile.ZIP_STORED),
        "comment.zip": build(members[:1], comment=b"x" * 100),
        "empty.zip": build([]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def make_bench(folder, count):
    with zipfile.ZipFile(os.path.join(folder, "bench.jar"), "w", zipfile.ZIP_DEFLATED) as archive:
        for i in range(count):
            archive.writestr("com/acme/m%05d.properties" % i,
                             "".join("key%d=value %d of member %d\n" % (k, k, i) for k in range(20)))


def main():
    command = sys.argv[1]
    if command == "zipfile":
        make_zipfile(sys.argv[2:])
    elif command == "seeds":
        make_seeds(sys.argv[2])
    elif command == "bench":
        make_bench(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
