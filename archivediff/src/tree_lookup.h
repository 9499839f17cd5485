// Looking the names of a state list up under a root the way dir_state_save reached them, so that
// a check never passes a link: the walk roots the filter part names ("+" entries, and "/") are
// opened by the paths the administrator gave, every folder below them from its parent's
// descriptor. A recorded folder that is now a link holds no names; nothing behind it is seen.
#ifndef MURVANE_TREE_LOOKUP_H
#define MURVANE_TREE_LOOKUP_H

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_info.h"
#include "filter_table.h"
#include "folder_path.h"
#include "vqcommon/descriptor.h"

class TreeLookup {
  public:
    TreeLookup(const FilterTable& filter, std::string root)
        : filter_(filter), root_(std::move(root)) {}

    // Where `name` is looked up: in the folder that holds it, or by path for a walk root and a
    // listed name outside every walk root. Valid until the next call.
    NameAt place(std::string_view name);

    // The folder `name` names, opened without following a link; -1 with errno.
    int openFolder(std::string_view name);

  private:
    // A folder to look names up in: its descriptor, or the error that every lookup then gives.
    struct Folder {
        int fd;
        int error;
    };
    // A part of the folder held ("/" first): where its name ends in dir_, and the nearest part
    // at or above it that is a walk root (0, the root's, when none is).
    struct Part {
        size_t end;
        size_t walkRoot;
    };

    // The nearest "+" entry that is `dir` or holds it; empty when none does.
    std::string_view walkRootOf(std::string_view dir) const;
    // The folder `dir` (a name), opened from the nearest walk root above it, or from the root.
    // For a name of the form the walks write ("/" and names without empty parts) the folders of
    // the last one stay open, and only the parts that differ are opened, so names that come in
    // walk order cost one open or none each.
    Folder openParent(std::string_view dir);
    // Holds `dir`, whose first `kept` parts are those of the folder held.
    Folder moveTo(std::string_view dir, size_t kept);
    // The folders of the parts from `from` on, each from the one above it.
    void openParts(size_t from);
    // Any other name: opened anew each time.
    Folder openOnce(std::string_view dir);

    const FilterTable& filter_;
    std::string root_;
    // The folder held: its name, its parts ("/" first) and, from the one its walk root or the
    // root stands at (heldRoot_), their folders.
    std::string dir_;
    std::vector<Part> parts_;
    size_t heldRoot_ = 0;
    FolderPath folders_;
    vq::Descriptor once_;
};

#endif
