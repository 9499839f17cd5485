// filter_dir: prints every name of a tree that an archive made with the filter list would hold,
// as "." followed by the name. "/" is walked first, then every "+" entry that no earlier walk
// reached; the walks mark the entries they used so that nothing is walked twice. Below a walk
// root every folder is opened from its parent's descriptor, so a name swapped for a link while
// the walk runs is never followed, and the walk reaches any depth. What cannot be read or looked
// up is passed over without a word; only a limit of the walk itself is said.
#include <errno.h>

#include <string>

#include "commands.h"
#include "file_info.h"
#include "filter_list.h"
#include "list_names.h"
#include "messages.h"
#include "output.h"
#include "vqcommon/descriptor.h"

namespace {

[[noreturn]] void failCannotOpen(const std::string& name) {
    error_exit(fill(tr(msg::kCannotOpenInput), name));
}

class TreeFilter {
  public:
    TreeFilter(FilterTable& table, std::string root) : table_(table), root_(std::move(root)) {}

    // A walk root, looked up by the path the filter list gives.
    void browse_dir(const std::string& name) { browse(name, NameAt::path(root_ + name)); }

  private:
    void browse(const std::string& name, const NameAt& at) {
        size_t pos = table_.find(name);
        if (pos != FilterTable::kNotFound) {
            char type = table_.type(pos);
            if (type == '-') return;
            table_.setType(pos, '-');
            if (type == '.') {
                print(name);
                return;
            }
        }
        if (name.size() > 1 && !print(name)) return;
        struct stat st;
        if (!lookUp(at, st)) return warnAtWalkLimit(msg::kCannotCheckName, name);
        if (!S_ISDIR(st.st_mode)) return;
        vq::Descriptor folder(openFolder(at));
        std::optional<std::vector<std::string>> entries;
        if (folder.valid()) entries = listFolder(folder.get());
        // A folder the user may not read, or one swapped for a link since it was looked up, is
        // passed over.
        if (!entries) return warnAtWalkLimit(msg::kCannotOpenDirectory, name);
        for (const std::string& entry : *entries) {
            visitChild(childName(name, entry), NameAt{folder.get(), entry, 0});
        }
    }

    void visitChild(const std::string& child, const NameAt& at) {
        size_t pos = table_.find(child);
        if (pos != FilterTable::kNotFound) {
            char type = table_.type(pos);
            if (type == '-') return;
            if (type == '.') {
                print(child);
                table_.setType(pos, '-');
                return;
            }
        }
        struct stat st;
        if (!lookUp(at, st)) return warnAtWalkLimit(msg::kCannotCheckName, child);
        if (S_ISDIR(st.st_mode)) {
            browse(child, at);
        } else {
            print(child);
        }
    }

    // The name's line; a name that a line cannot hold gets a warning instead.
    bool print(const std::string& name) {
        if (!fitsOnLine(name)) {
            warnUnlisted(root_ + name);
            return false;
        }
        writeLine(".", name);
        return true;
    }

    // After a failed lookup or open (errno): a name the walk cannot reach for want of descriptors
    // or memory is said to be left out, so that a deep tree is never cut short unannounced; what
    // is missing, unreadable or no longer a folder is not.
    void warnAtWalkLimit(const char* key, const std::string& name) {
        if (isWalkLimit(errno)) warn(key, root_ + name);
    }

    FilterTable& table_;
    std::string root_;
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
