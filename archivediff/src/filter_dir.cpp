// filter_dir: prints every name of a tree that an archive made with the filter list would hold,
// as "." followed by the name. "/" is walked first, then every "+" entry that no earlier walk
// reached; the walks mark the entries they used so that nothing is walked twice.
#include <string>

#include "commands.h"
#include "file_info.h"
#include "filter_list.h"
#include "messages.h"
#include "output.h"

namespace {

[[noreturn]] void failCannotOpen(const std::string& name) {
    error_exit(fill(tr(msg::kCannotOpenInput), name));
}

class TreeFilter {
  public:
    TreeFilter(FilterTable& table, std::string root) : table_(table), root_(std::move(root)) {}

    void browse_dir(const std::string& name) {
        size_t pos = table_.find(name);
        if (pos != FilterTable::kNotFound) {
            char type = table_.type(pos);
            if (type == '-') return;
            table_.setType(pos, '-');
            if (type == '.') {
                writeLine(".", name);
                return;
            }
        }
        if (name.size() > 1) writeLine(".", name);
        struct stat st;
        if (!lookUp(root_ + name, st) || !S_ISDIR(st.st_mode)) return;
        std::optional<std::vector<std::string>> entries = listDirectory(root_ + name);
        if (!entries) return;
        for (const std::string& entry : *entries) visitChild(childName(name, entry));
    }

  private:
    void visitChild(const std::string& child) {
        size_t pos = table_.find(child);
        if (pos != FilterTable::kNotFound) {
            char type = table_.type(pos);
            if (type == '-') return;
            if (type == '.') {
                writeLine(".", child);
                table_.setType(pos, '-');
                return;
            }
        }
        struct stat st;
        if (!lookUp(root_ + child, st)) return;
        if (S_ISDIR(st.st_mode)) {
            browse_dir(child);
        } else {
            writeLine(".", child);
        }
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
