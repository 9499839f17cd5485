// Checking a state list against a tree: one difference line per changed name ("deleted", "mode",
// "user", "group", "link", "mtime", "size") and "new" for names a recorded directory has gained.
#ifndef MURVANE_STATE_CHECK_H
#define MURVANE_STATE_CHECK_H

#include <string>
#include <string_view>

#include "filter_table.h"
#include "tree_lookup.h"

class StateChecker {
  public:
    // `filter` holds the entries of the state list's filter part.
    StateChecker(const FilterTable& filter, std::string root)
        : filter_(filter), root_(root), lookup_(filter, root) {}

    // One line of the state part: a backslash line closes a group (and "\d<dir>" reports the
    // directory's new names); any other line is a state line.
    void checkLine(std::string_view line);
    // One state line; only the first difference found is reported.
    void file_state_check(std::string_view line);

  private:
    void reportNewNames(std::string_view dir);

    const FilterTable& filter_;
    std::string root_;
    TreeLookup lookup_;
    // Names of the state lines since the last backslash line.
    FilterTable seen_;
};

#endif
