// Writes the state lines of single names: the current state under the root, "N" for a name that
// is new or changed against an old root, and "O" lines for names found only under the old root.
#ifndef MURVANE_STATE_RECORDER_H
#define MURVANE_STATE_RECORDER_H

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "file_info.h"
#include "filter_table.h"

class StateRecorder {
  public:
    // `root` and `oldRoot` name the trees in warnings; the names themselves are looked up where
    // the walk says.
    StateRecorder(const FilterTable& table, std::string root, std::optional<std::string> oldRoot)
        : table_(table), root_(std::move(root)), oldRoot_(std::move(oldRoot)) {}

    // The state line of `name`, found at `at`, compared with `old` (the same name under the old
    // root) when there is one. A directory listed "." or "-" gets none, unless `walkRoot` says the
    // walk started at it.
    void file_state_save(std::string_view name, const NameAt& at, const std::optional<NameAt>& old,
                         bool walkRoot = false);
    // The "O" line of a name that exists only under the old root, found there at `old`.
    void file_state_save_old(std::string_view name, const NameAt& old);

  private:
    bool listedAway(std::string_view name) const;

    const FilterTable& table_;
    std::string root_;
    std::optional<std::string> oldRoot_;
};

// One state line: the name (a leading "." dropped), then `tag` ("O" or nothing) and the fields of
// the file found at `at`, whose lstat is `st`. False, with nothing written, when the name or a
// link target holds what a line cannot.
bool writeStateLine(std::string_view name, std::string_view tag, const NameAt& at,
                    const struct stat& st);

#endif
