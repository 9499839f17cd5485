// WalkPlace: where a walk of filter_dir or dir_state_save stands, kept without one call frame per
// level: the name being visited, made in place, and for each folder above it the entries still to
// visit. It holds what the names are long once, not once per level.
#ifndef MURVANE_WALK_PLACE_H
#define MURVANE_WALK_PLACE_H

#include <string>
#include <utility>
#include <vector>

#include "file_info.h"
#include "list_names.h"

class WalkPlace {
  public:
    // A walk that starts at `name`.
    void start(const std::string& name) { name_ = name; }
    const std::string& name() const { return name_; }
    bool empty() const { return folders_.empty(); }

    // The folder named name() is entered with its entries; `fits` says whether its name fits on
    // a line.
    void enter(std::vector<std::string> entries, bool fits) {
        folders_.push_back(Folder{std::move(entries), 0, name_.size(), fits});
    }
    // The entries of the deepest folder entered.
    const std::vector<std::string>& entries() const { return folders_.back().entries; }

    // name() becomes that of `entry` of the deepest folder; whether it fits on a line.
    bool child(const std::string& entry) {
        appendEntry(name_, entry);
        return folders_.back().fits && fitsOnLine(entry);
    }
    // name() back to the deepest folder's, after one of its entries that was not entered.
    void back() { name_.resize(folders_.back().nameLength); }

    // The next entry of the deepest folder, taken out of it and made name() by child(). False
    // when the folder has none left: it is left, and name() is that of the folder above it.
    bool next(std::string& entry, bool& fits) {
        Folder& folder = folders_.back();
        if (folder.next == folder.entries.size()) {
            folders_.pop_back();
            if (!folders_.empty()) back();
            return false;
        }
        entry = std::move(folder.entries[folder.next++]);
        fits = child(entry);
        return true;
    }

  private:
    struct Folder {
        std::vector<std::string> entries;
        size_t next;
        size_t nameLength;
        bool fits;
    };

    std::string name_;
    std::vector<Folder> folders_;
};

#endif
