// mountpoints_to_filter: the mounts below a root that an archive must not descend into, from a
// file-system table, a line starting "mnttab", and a mount table in the layout of
// /proc/self/mounts. Local disk file systems are archived; everything else mounted is kept as a
// name only ("." entries), and /proc, /tmp and /var/run always are.
#include <string>

#include "commands.h"
#include "fields.h"
#include "line_reader.h"
#include "messages.h"
#include "output.h"

namespace {

// The original platform's disk and pseudo file systems, and the Linux disk file systems that play
// the same part (ext2/3/4, xfs and btrfs as ufs and vxfs do, vfat as pcfs does).
constexpr std::string_view kTableSkipped[] = {"ufs",  "pcfs",  "vxfs", "swap", "fd",
                                              "proc", "tmpfs", "ext2", "ext3", "ext4",
                                              "xfs",  "btrfs", "vfat"};
constexpr std::string_view kMountSkipped[] = {"ufs", "pcfs",  "vxfs", "mntfs", "tmpfs",
                                              "fd",  "proc",  "ext2", "ext3",  "ext4",
                                              "xfs", "btrfs", "vfat"};

template <size_t N>
bool listed(const std::string_view (&types)[N], std::string_view type) {
    for (std::string_view skipped : types) {
        if (skipped == type) return true;
    }
    return false;
}

// ". " and the mount point seen from the root, when it lies below the root.
void printBelow(std::string_view root, std::string_view mountPoint) {
    if (root == "/") {
        if (mountPoint != "/") writeLine(". ", mountPoint);
        return;
    }
    if (mountPoint.size() > root.size() && mountPoint.substr(0, root.size()) == root &&
        mountPoint[root.size()] == '/') {
        writeLine(". ", mountPoint.substr(root.size()));
    }
}

}  // namespace

int mountpoints_to_filter(const Args& args) {
    std::string_view root = args[0];
    Input input = Input::optional(args.size() > 1 ? args[1] : nullptr);
    LineReader& lines = input.lines();
    bool mountTable = false;
    while (lines.next()) {
        std::vector<std::string_view> fields = splitFields(lines.line(), " \t", 4);
        if (!mountTable) {
            if (!fields.empty() && fields[0].substr(0, 6) == "mnttab") {
                mountTable = true;
                continue;
            }
            if (fields.size() < 4 || fields[0][0] == '#') continue;
            if (!listed(kTableSkipped, fields[3])) printBelow(root, fields[2]);
        } else {
            if (fields.size() < 3) continue;
            if (!listed(kMountSkipped, fields[2])) printBelow(root, fields[1]);
        }
    }
    writeText(". /proc\n. /tmp\n. /var/run\n");
    return kExitOk;
}
