#!/usr/bin/python3
"""What mountpoints_to_filter should print for ROOT, from a file-system table fixture (mount
point in field 3, type in field 4) and from findmnt's view of the mounts, each filtered by its
list of types that are archived or never descended into.

  mounts_peer.py ROOT TABLE
"""
import re
import subprocess
import sys

TABLE_SKIPPED = {"ufs", "pcfs", "vxfs", "swap", "fd", "proc", "tmpfs",
                 "ext2", "ext3", "ext4", "xfs", "btrfs", "vfat"}
MOUNT_SKIPPED = {"ufs", "pcfs", "vxfs", "mntfs", "tmpfs", "fd", "proc",
                 "ext2", "ext3", "ext4", "xfs", "btrfs", "vfat"}


def below(root, mount_point):
    if root == "/":
        return mount_point if mount_point != "/" else None
    if mount_point.startswith(root + "/"):
        return mount_point[len(root):]
    return None


def main():
    root, table = sys.argv[1], sys.argv[2]
    found = []
    with open(table) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 4 or fields[0].startswith("#"):
                continue
            if fields[3] not in TABLE_SKIPPED:
                found.append(below(root, fields[2]))
    listing = subprocess.run(["findmnt", "-rn", "-o", "TARGET,FSTYPE"], check=True,
                             capture_output=True, text=True).stdout
    for line in listing.splitlines():
        target, fstype = line.split(" ", 1)
        # findmnt writes "\x20" where the kernel's table has "\040".
        target = re.sub(r"\\x([0-9a-fA-F]{2})", lambda m: "\\%03o" % int(m.group(1), 16), target)
        if fstype not in MOUNT_SKIPPED:
            found.append(below(root, target))
    for name in found:
        if name is not None:
            print(". " + name)
    print(". /proc\n. /tmp\n. /var/run")
    return 0


if __name__ == "__main__":
    sys.exit(main())
