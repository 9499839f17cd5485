#!/usr/bin/env python3
"""Writes a small complete suite for `setup` into a folder: the suite's setup.inf, a product
"base" without sections (archive made with zip -r, its PostInstall program inside the archive),
and a product "admin" with the sections "admcore" (depends on base), "admdocs" and a hidden
mandatory "admhidden" (archives made with Python's zipfile, Unix modes set). Product programs are
/bin/sh scripts that record how they were run in $TRACE_DIR and exit with $DEMO_EXIT_<NICK>.

  make_sample_suite.py SUITE_DIR [--setup PROGRAM] [--answers FILE --url URL --admin ID
                       --password PW --domain NAME --server-root DIR [--no-install-which]]
                       [--user-directory-auth]
"""

import argparse
import os
import stat
import subprocess
import sys
import tempfile
import zipfile

SETUP_INF = """Name                     Demo Server Products
Vendor                   Example Vendor
RequireDomain            False
Components               base, admin
[base]
ComponentInfoFile        base/base.inf
[admin]
ComponentInfoFile        admin/admin.inf
"""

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


def make_base(suite):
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
        archive = os.path.join(suite, "base/base.zip")
        if os.path.exists(archive):
            os.unlink(archive)
        subprocess.run(["zip", "-q", "-r", archive, "bin", "lib", "etc", "startconsole"],
                       cwd=tree, check=True)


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


def answers_text(args):
    lines = [
        "[General]",
        "FullMachineName          demo.example.test",
        f"ServerRoot               {args.server_root}",
        "FarrowendUserID          nobody",
        "FarrowendGroup           nogroup",
        f"ConfigDirectoryLdapURL   {args.url}",
        f"ConfigDirectoryAdminID   {args.admin}",
        f"ConfigDirectoryAdminPwd  {args.password}",
        f"AdminDomain              {args.domain}",
        "Components               base, admin",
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
    p.add_argument("--answers", help="write an answer file here")
    p.add_argument("--url", default="ldap://127.0.0.1:389/o=QuenthalRoot")
    p.add_argument("--admin", default="admin")
    p.add_argument("--password", default="")
    p.add_argument("--domain", default="example.test")
    p.add_argument("--server-root", default="/tmp/demo-root")
    p.add_argument("--no-install-which", action="store_true")
    p.add_argument("--user-directory-auth", action="store_true",
                   help="admcore needs write access to the user directory")
    args = p.parse_args()

    suite = os.path.abspath(args.suite)
    os.makedirs(suite, exist_ok=True)
    write(os.path.join(suite, "setup.inf"), SETUP_INF)
    make_base(suite)
    make_admin(suite, args.user_directory_auth)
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
