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

#include "file_info.h"
#include "filter_table.h"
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
    // The nearest "+" entry that is `dir` or holds it; empty when none does.
    std::string_view walkRootOf(std::string_view dir) const;
    // Opens the folder `dir` (a name) into `parent_`, reusing it when it is the last one opened:
    // the lines of one folder come together.
    void openParent(std::string_view dir);

    const FilterTable& filter_;
    std::string root_;
    std::string parentName_;
    bool parentOpen_ = false;
    vq::Descriptor parent_;
    int parentError_ = 0;
};

#endif
