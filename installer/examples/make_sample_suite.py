#!/usr/bin/env python3
"""Writes a small complete suite for `setup` into a folder: the suite's setup.inf, a product
"base" without sections (archive made with zip -r, its PostInstall program inside the archive),
and a product "admin" with the sections "admcore" (depends on base), "admdocs" and a hidden
mandatory "admhidden" (archives made with Python's zipfile, Unix modes set). Product programs are
/bin/sh scripts that record how they were run in $TRACE_DIR and exit with $DEMO_EXIT_<NICK>.
On request: an `uninstall` program inside base's archive (an installed root can then remove
itself), a product "bulk" of many small files (for timing), and one archive with a flipped data
byte (its extraction fails).

  make_sample_suite.py SUITE_DIR [--setup PROGRAM] [--uninstall PROGRAM] [--bulk-files N]
                       [--corrupt-archive base/base.zip] [--user-directory-auth]
                       [--answers FILE --url URL --admin ID --password PW --domain NAME
                        --server-root DIR [--user NAME --group NAME] [--no-install-which]]
"""

import argparse
import io
import os
import random
import shutil
import struct
import stat
import subprocess
import sys
import tempfile
import zipfile

SETUP_INF = """Name                     Demo Server Products
Vendor                   Example Vendor
RequireDomain            False
Components               base, admin{bulk}
[base]
ComponentInfoFile        base/base.inf
[admin]
ComponentInfoFile        admin/admin.inf
"""

BULK_SECTION = """[bulk]
ComponentInfoFile        bulk/bulk.inf
"""

BULK_INF = """Name                     Demo Bulk
NickName                 bulk
Version                  4.5
Checked                  True
Visible                  True
UseLDAP                  False
SourcePath               bulk
Archive                  bulk.zip
"""

# The bulk product's files are spread over this many folders.
BULK_FOLDERS = 200

BASE_INF = """Name                     Demo Base
NickName                 base
Version                  4.5
Compatible               4.0
BuildNumber              2001.312.1101
Checked                  True
Visible                  True
UseLDAP                  True
SourcePath               base
Archive                  base.zip
PreInstall               preinst.sh
PostInstall              bin/base-post.sh
UpdateLdif               base.ldif
StartProgram             startconsole
"""

ADMIN_INF = """Name                     Demo Admin
NickName                 admin
Version                  4.5
UseLDAP                  True
Checked                  True
Components               admcore, admdocs, admhidden
[admcore]
Name                     Admin Core
NickName                 admcore
Version                  4.5
SourcePath               admin
Archive                  admcore.zip
PreInstall               admpre.sh
PostInstall              bin/adm-post.sh
Dependencies             base/4.5
UseLDAP                  True
{user_directory}[admdocs]
Name                     Admin Docs
NickName                 admdocs
Version                  4.5
SourcePath               admin
Archive                  admdocs.zip
[admhidden]
Name                     Admin Hidden Part
NickName                 admhidden
Version                  4.5
SourcePath               admin
Archive                  admhidden.zip
Checked                  True
Visible                  False
Mandatory                True
"""

BASE_LDIF = """dn: cn=base-config
objectClass: applicationProcess
cn: base-config
"""


def program(nick, extra=""):
    """A product program: records "$0 $*", its folder, the answer file's mode and a copy of it."""
    return f"""#!/bin/sh
answers=""
prev=""
for arg in "$@"; do
    [ "$prev" = "-f" ] && answers=$arg
    prev=$arg
done
{extra}if [ -n "$TRACE_DIR" ]; then
    echo "$(basename "$0") $*" >>"$TRACE_DIR/trace"
    echo "cwd $(pwd)" >>"$TRACE_DIR/trace"
    [ -n "$answers" ] && echo "mode $(stat -c %a "$answers")" >>"$TRACE_DIR/trace"
    [ -n "$answers" ] && cat "$answers" >>"$TRACE_DIR/answers.$(basename "$0")"
fi
exit "${{DEMO_EXIT_{nick.upper()}:-0}}"
"""


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


def zip_with_python(archive, members):
    """members: (name, text, mode); written with Unix modes."""
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text, mode in members:
            info = zipfile.ZipInfo(name, date_time=(2001, 11, 8, 11, 1, 0))
            info.create_system = 3
            info.external_attr = (stat.S_IFREG | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)


def make_base(suite, uninstall):
    write(os.path.join(suite, "base/base.inf"), BASE_INF)
    write(os.path.join(suite, "base/base.ldif"), BASE_LDIF)
    write(os.path.join(suite, "base/preinst.sh"),
          program("base", 'if [ -n "$answers" ]; then echo "DemoKey=   changed" >>"$answers"; fi\n'),
          0o755)
    with tempfile.TemporaryDirectory() as tree:
        write(os.path.join(tree, "bin/base-post.sh"), program("base"), 0o755)
        write(os.path.join(tree, "lib/libdemo.so"), "demo library\n" * 300)
        write(os.path.join(tree, "etc/empty.conf"), "")
        write(os.path.join(tree, "startconsole"), "#!/bin/sh\nexit 0\n", 0o755)
        members = ["bin", "lib", "etc", "startconsole"]
        if uninstall:
            shutil.copyfile(uninstall, os.path.join(tree, "uninstall"))
            os.chmod(os.path.join(tree, "uninstall"), 0o755)
            members.append("uninstall")
        archive = os.path.join(suite, "base/base.zip")
        if os.path.exists(archive):
            os.unlink(archive)
        subprocess.run(["zip", "-q", "-r", archive] + members, cwd=tree, check=True)


def make_admin(suite, user_directory):
    auth = "UserDirectoryAuth        True\n" if user_directory else ""
    write(os.path.join(suite, "admin/admin.inf"), ADMIN_INF.replace("{user_directory}", auth))
    write(os.path.join(suite, "admin/admpre.sh"), program("admcore"), 0o755)
    zip_with_python(os.path.join(suite, "admin/admcore.zip"),
                    [("bin/adm-post.sh", program("admcore"), 0o755),
                     ("admin/conf.txt", "admin configuration\n", 0o644)])
    zip_with_python(os.path.join(suite, "admin/admdocs.zip"),
                    [("admin/docs/index.txt", "admin documents\n", 0o644)])
    zip_with_python(os.path.join(suite, "admin/admhidden.zip"),
                    [("admin/hidden.txt", "always installed with admin\n", 0o644)])


def make_bulk(suite, count):
    """count files of a few hundred bytes each, deflated, spread over BULK_FOLDERS folders."""
    write(os.path.join(suite, "bulk/bulk.inf"), BULK_INF)
    words = ["alpha", "bravo", "delta", "echo", "golf", "hotel", "india", "kilo", "lima", "mike",
             "oscar", "papa", "romeo", "sierra", "tango", "victor", "whiskey", "zulu"]
    rng = random.Random(2001)
    stamp = (2001, 11, 8, 11, 1, 0)
    # Built in memory: zipfile's many small writes to a file cost more than the compression.
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        folders = min(count, BULK_FOLDERS)
        # In the order zip -r stores a tree: each folder, then its files.
        for n in range(count):
            folder = n * folders // count
            if n == 0 or folder != (n - 1) * folders // count:
                info = zipfile.ZipInfo(f"bulk/d{folder:03d}/", date_time=stamp)
                info.create_system = 3
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
                z.writestr(info, b"")
            text = f"file {n}\n" + "".join(
                " ".join(rng.choice(words) for _ in range(8)) + "\n"
                for _ in range(rng.randint(5, 9)))
            info = zipfile.ZipInfo(f"bulk/d{folder:03d}/f{n:05d}.txt", date_time=stamp)
            info.create_system = 3
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)
    with open(os.path.join(suite, "bulk/bulk.zip"), "wb") as f:
        f.write(buffer.getbuffer())


def corrupt(archive):
    """Flips a byte in the middle of the compressed data of the archive's largest member."""
    with zipfile.ZipFile(archive) as z:
        member = max(z.infolist(), key=lambda i: i.compress_size)
    if member.compress_size == 0:
        raise SystemExit(f"{archive}: no member data to corrupt")
    with open(archive, "r+b") as f:
        f.seek(member.header_offset)
        header = f.read(30)
        name_length, extra_length = struct.unpack("<HH", header[26:30])
        at = member.header_offset + 30 + name_length + extra_length + member.compress_size // 2
        f.seek(at)
        byte = f.read(1)[0]
        f.seek(at)
        f.write(bytes([byte ^ 0xFF]))


def answers_text(args):
    lines = [
        "[General]",
        "FullMachineName          demo.example.test",
        f"ServerRoot               {args.server_root}",
        f"FarrowendUserID          {args.user}",
        f"FarrowendGroup           {args.group}",
        f"ConfigDirectoryLdapURL   {args.url}",
        f"ConfigDirectoryAdminID   {args.admin}",
        f"ConfigDirectoryAdminPwd  {args.password}",
        f"AdminDomain              {args.domain}",
        "Components               base, admin" + (", bulk" if args.bulk_files else ""),
    ]
    # Without it run() resolves no dependencies (mandatory and hidden parts stay unselected).
    if not args.no_install_which:
        lines.append("InstallWhich             1")
    lines += ["[admin]", "Components               admcore, admdocs"]
    return "\n".join(lines) + "\n"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("suite")
    p.add_argument("--setup", help="link this setup program into the suite")
    p.add_argument("--uninstall", help="put this uninstall program into base's archive")
    p.add_argument("--bulk-files", type=int, default=0, metavar="N",
                   help="add a product of N small files")
    p.add_argument("--corrupt-archive", metavar="PATH",
                   help="flip a data byte of this archive (a path in the suite)")
    p.add_argument("--answers", help="write an answer file here")
    p.add_argument("--url", default="ldap://127.0.0.1:389/o=QuenthalRoot")
    p.add_argument("--admin", default="admin")
    p.add_argument("--password", default="")
    p.add_argument("--domain", default="example.test")
    p.add_argument("--server-root", default="/tmp/demo-root")
    p.add_argument("--user", default="nobody", help="the answers' system user")
    p.add_argument("--group", default="nogroup", help="the answers' system group")
    p.add_argument("--no-install-which", action="store_true")
    p.add_argument("--user-directory-auth", action="store_true",
                   help="admcore needs write access to the user directory")
    args = p.parse_args()

    suite = os.path.abspath(args.suite)
    os.makedirs(suite, exist_ok=True)
    if args.bulk_files < 0:
        p.error("--bulk-files needs a count of 0 or more")
    write(os.path.join(suite, "setup.inf"),
          SETUP_INF.replace("{bulk}", ", bulk" if args.bulk_files else "") +
          (BULK_SECTION if args.bulk_files else ""))
    make_base(suite, args.uninstall)
    make_admin(suite, args.user_directory_auth)
    if args.bulk_files:
        make_bulk(suite, args.bulk_files)
    if args.corrupt_archive:
        corrupt(os.path.join(suite, args.corrupt_archive))
    if args.setup:
        link = os.path.join(suite, "setup")
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.path.abspath(args.setup), link)
    if args.answers:
        # Holds a password: owner-only.
        write(args.answers, answers_text(args), 0o600)
    return 0


if __name__ == "__main__":
    sys.exit(main())
