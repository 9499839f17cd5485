// dir_state_save: copies the filter list, then walks "/" and every "+" entry not yet reached and
// writes one state line per name, grouped by directory and closed by a directory marker
// ("\d" and the name) or, for a walk root that is not walked as a directory, a backslash line.
// Below a walk root every folder, in the tree and under the old root, is opened from its
// parent's descriptor, so a name swapped for a link while the walk runs is never followed, and
// the walk keeps its place on a stack of its own, so it reaches any depth.
#include <errno.h>

#include <string>

#include "commands.h"
#include "file_info.h"
#include "filter_list.h"
#include "folder_path.h"
#include "list_names.h"
#include "messages.h"
#include "output.h"
#include "state_recorder.h"
#include "walk_place.h"

namespace {

[[noreturn]] void failComparison(const std::string&) {
    error_exit(tr(msg::kComparison));
}

class StateWalk {
  public:
    StateWalk(FilterTable& table, std::string root, std::optional<std::string> oldRoot)
        : table_(table), root_(root), oldRoot_(oldRoot), recorder_(table, root, oldRoot) {}

    // A walk root: the name and the old root's name are looked up by the paths the filter list
    // gives; everything below them from the descriptors of their folders.
    void name_state_save(const std::string& name) {
        bool walkRoot = false;
        size_t pos = table_.find(name);
        Lines own{rootPath("/" + name), oldPath("/" + name)};
        if (pos != FilterTable::kNotFound) {
            char type = table_.type(pos);
            if (type == '-') return;
            if (type == '.') {
                recorder_.file_state_save(name, own.at, own.old);
                writeText("\\\n");
                table_.setType(pos, '-');
                return;
            }
            table_.setType(pos, '-');
            walkRoot = true;
        }
        place_.start(name);
        if (!walk(rootPath(name), oldPath(name), own, walkRoot, fitsOnLine(name))) return;
        while (!place_.empty()) walkNext();
    }

  private:
    // Where the state line of a walked name itself is looked up.
    struct Lines {
        NameAt at;
        std::optional<NameAt> old;
    };
    NameAt rootPath(const std::string& name) const { return NameAt::path(root_ + name); }
    std::optional<NameAt> oldPath(const std::string& name) const {
        if (!oldRoot_) return std::nullopt;
        return NameAt::path(*oldRoot_ + name);
    }
    // The same entry under the old root, when there is one.
    std::optional<NameAt> oldEntry(const std::string& entry) const {
        if (!oldRoot_) return std::nullopt;
        return oldPath_.entry(entry);
    }

    // The name place_.name(): its lines and those of its entries. True when it is a folder whose
    // entries are to be walked into.
    bool walk(const NameAt& at, const std::optional<NameAt>& old, const Lines& own, bool walkRoot,
              bool fits) {
        if (!fits) {
            warnUnlisted(root_ + place_.name());
            return false;
        }
        struct stat st;
        if (!lookUp(at, st)) {
            warn(msg::kCannotCheckName, root_ + place_.name());
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            recorder_.file_state_save(place_.name(), own.at, own.old);
            writeText("\\\n");
            return false;
        }
        if (walkRoot) recorder_.file_state_save(place_.name(), own.at, own.old, true);
        int fd = path_.push(at);
        std::optional<std::vector<std::string>> entries;
        if (fd >= 0) entries = listFolder(fd);
        // A folder swapped for a link since it was looked up, or one the descriptors do not
        // allow, is not walked.
        if (!entries) {
            path_.pop();
            warn(msg::kCannotOpenDirectory, root_ + place_.name());
            writeText("\\\n");
            return false;
        }
        // The same folder under the old root: when it is no folder there, the reason is what
        // every lookup of its entries gives.
        if (oldRoot_) oldPath_.push(*old);
        place_.enter(std::move(*entries), true);
        for (const std::string& entry : place_.entries()) {
            place_.child(entry);
            saveEntry(Lines{NameAt{fd, entry, 0}, oldEntry(entry)});
            place_.back();
        }
        if (oldRoot_) saveOldOnly(fd);
        writeLine("\\d", place_.name());
        return true;
    }

    // A child that is not listed at all and is a folder is walked in turn.
    void walkNext() {
        std::string entry;
        bool fits;
        if (!place_.next(entry, fits)) {
            path_.pop();
            if (oldRoot_) oldPath_.pop();
        } else if (!walkChild(entry, fits)) {
            place_.back();
        }
    }

    bool walkChild(const std::string& entry, bool fits) {
        if (table_.typeOf(place_.name()) != '\0' || !fits) return false;
        Lines own{path_.entry(entry), oldEntry(entry)};
        struct stat st;
        if (!lookUp(own.at, st) || !S_ISDIR(st.st_mode)) return false;
        return walk(own.at, own.old, own, false, true);
    }

    void saveEntry(const Lines& where) {
        size_t pos = table_.find(place_.name());
        if (pos == FilterTable::kNotFound) {
            recorder_.file_state_save(place_.name(), where.at, where.old);
            return;
        }
        char type = table_.type(pos);
        if (type == '-') return;
        recorder_.file_state_save(place_.name(), where.at, where.old);
        if (type == '.') table_.setType(pos, '-');
    }

    // Names under the old root's folder that are gone from the root's `folder`.
    void saveOldOnly(int folder) {
        if (oldPath_.fd() < 0) return;
        std::optional<std::vector<std::string>> entries = listFolder(oldPath_.fd());
        if (!entries) return;
        for (const std::string& entry : *entries) {
            place_.child(entry);
            saveOldOnlyEntry(folder, entry);
            place_.back();
        }
    }

    void saveOldOnlyEntry(int folder, const std::string& entry) {
        struct stat now;
        if (lookUp(NameAt{folder, entry, 0}, now) || !isMissing(errno)) return;
        char type = table_.typeOf(place_.name());
        if (type != '\0' && type != '+') return;
        recorder_.file_state_save_old(place_.name(), oldPath_.entry(entry));
    }

    FilterTable& table_;
    std::string root_;
    std::optional<std::string> oldRoot_;
    StateRecorder recorder_;
    // The name being saved, the folders above it, and their descriptors in the tree and under
    // the old root.
    WalkPlace place_;
    FolderPath path_;
    FolderPath oldPath_;
};

}  // namespace

int dir_state_save(const Args& args) {
    FilterTable table;
    {
        Input list = Input::file(args[0], failComparison);
        readFilterList(list.lines(), table, kAllTypes, stdout);
    }
    writeText("checklist\n");
    std::optional<std::string> oldRoot;
    if (args.size() > 2) oldRoot = args[2];
    StateWalk walk(table, args.size() > 1 ? args[1] : "/", oldRoot);
    walk.name_state_save("/");
    // Shortest names first and, among equal lengths, the one read first.
    for (size_t pos = table.size(); pos-- > 0;) {
        if (table.type(pos) == '+') walk.name_state_save(std::string(table.name(pos)));
    }
    return kExitOk;
}
