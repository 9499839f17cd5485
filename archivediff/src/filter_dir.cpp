// filter_dir: prints every name of a tree that an archive made with the filter list would hold,
// as "." followed by the name. "/" is walked first, then every "+" entry that no earlier walk
// reached; the walks mark the entries they used so that nothing is walked twice. Below a walk
// root every folder is opened from its parent's descriptor, so a name swapped for a link while
// the walk runs is never followed, and the walk keeps its place on a stack of its own, so it
// reaches any depth. What cannot be read or looked up is passed over without a word; only a
// limit of the walk itself is said.
#include <errno.h>

#include <string>

#include "commands.h"
#include "file_info.h"
#include "filter_list.h"
#include "folder_path.h"
#include "list_names.h"
#include "messages.h"
#include "output.h"
#include "walk_place.h"

namespace {

[[noreturn]] void failCannotOpen(const std::string& name) {
    error_exit(fill(tr(msg::kCannotOpenInput), name));
}

class TreeFilter {
  public:
    TreeFilter(FilterTable& table, std::string root) : table_(table), root_(std::move(root)) {}

    // A walk root, looked up by the path the filter list gives; the folders below it are walked
    // from the deepest one held, one entry at a time.
    void browse_dir(const std::string& name) {
        place_.start(name);
        if (!browse(NameAt::path(root_ + name), fitsOnLine(name))) return;
        while (!place_.empty()) visitNext();
    }

  private:
    void visitNext() {
        std::string entry;
        bool fits;
        if (!place_.next(entry, fits)) {
            path_.pop();
        } else if (!visitChild(path_.entry(entry), fits)) {
            place_.back();
        }
    }

    // The folder named place_.name(): true when it is now the deepest one walked.
    bool browse(const NameAt& at, bool fits) {
        size_t pos = table_.find(place_.name());
        if (pos != FilterTable::kNotFound) {
            char type = table_.type(pos);
            if (type == '-') return false;
            table_.setType(pos, '-');
            if (type == '.') {
                print(fits);
                return false;
            }
        }
        if (place_.name().size() > 1 && !print(fits)) return false;
        struct stat st;
        if (!lookUp(at, st)) return warnAtWalkLimit(msg::kCannotCheckName);
        if (!S_ISDIR(st.st_mode)) return false;
        int fd = path_.push(at);
        std::optional<std::vector<std::string>> entries;
        if (fd >= 0) entries = listFolder(fd);
        // A folder the user may not read, or one swapped for a link since it was looked up, is
        // passed over.
        if (!entries) {
            path_.pop();
            return warnAtWalkLimit(msg::kCannotOpenDirectory);
        }
        place_.enter(std::move(*entries), fits);
        return true;
    }

    // The entry named place_.name(): true when it is a folder now walked.
    bool visitChild(const NameAt& at, bool fits) {
        size_t pos = table_.find(place_.name());
        if (pos != FilterTable::kNotFound) {
            char type = table_.type(pos);
            if (type == '-') return false;
            if (type == '.') {
                print(fits);
                table_.setType(pos, '-');
                return false;
            }
        }
        struct stat st;
        if (!lookUp(at, st)) return warnAtWalkLimit(msg::kCannotCheckName);
        if (S_ISDIR(st.st_mode)) return browse(at, fits);
        print(fits);
        return false;
    }

    // The line of place_.name(); a name that a line cannot hold gets a warning instead.
    bool print(bool fits) {
        if (!fits) {
            warnUnlisted(root_ + place_.name());
            return false;
        }
        writeLine(".", place_.name());
        return true;
    }

    // After a failed lookup or open (errno): a name the walk cannot reach for want of descriptors
    // or memory is said to be left out, so that a deep tree is never cut short unannounced; what
    // is missing, unreadable or no longer a folder is not.
    bool warnAtWalkLimit(const char* key) {
        if (isWalkLimit(errno)) warn(key, root_ + place_.name());
        return false;
    }

    FilterTable& table_;
    std::string root_;
    // The name being visited, the folders above it, and their descriptors.
    WalkPlace place_;
    FolderPath path_;
};

}  // namespace

int filter_dir(const Args& args) {
    FilterTable table;
    {
        Input list = Input::file(args[0], failCannotOpen);
        readFilterList(list.lines(), table, kAllTypes);
    }
    TreeFilter filter(table, args.size() > 1 ? args[1] : "/");
    filter.browse_dir("/");
    // Shortest names first and, among equal lengths, the one read first.
    for (size_t pos = table.size(); pos-- > 0;) {
        if (table.type(pos) == '+') filter.browse_dir(std::string(table.name(pos)));
    }
    return kExitOk;
}
