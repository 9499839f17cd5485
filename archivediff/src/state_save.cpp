// dir_state_save: copies the filter list, then walks "/" and every "+" entry not yet reached and
// writes one state line per name, grouped by directory and closed by a directory marker
// ("\d" and the name) or, for a walk root that is not walked as a directory, a backslash line.
#include <errno.h>

#include <string>

#include "commands.h"
#include "file_info.h"
#include "filter_list.h"
#include "messages.h"
#include "output.h"
#include "state_recorder.h"

namespace {

[[noreturn]] void failComparison(const std::string&) {
    error_exit(tr(msg::kComparison));
}

class StateWalk {
  public:
    StateWalk(FilterTable& table, std::string root, std::optional<std::string> oldRoot)
        : table_(table), root_(root), oldRoot_(oldRoot), recorder_(table, root, oldRoot) {}

    void name_state_save(const std::string& name) {
        bool walkRoot = false;
        size_t pos = table_.find(name);
        if (pos != FilterTable::kNotFound) {
            char type = table_.type(pos);
            if (type == '-') return;
            if (type == '.') {
                recorder_.file_state_save(name);
                writeText("\\\n");
                table_.setType(pos, '-');
                return;
            }
            table_.setType(pos, '-');
            walkRoot = true;
        }
        std::string path = root_ + name;
        struct stat st;
        if (!lookUp(path, st)) {
            warn(msg::kCannotCheckName, path);
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            recorder_.file_state_save(name);
            writeText("\\\n");
            return;
        }
        if (walkRoot) recorder_.file_state_save(name, true);
        std::optional<std::vector<std::string>> entries = listDirectory(path);
        if (!entries) {
            warn(msg::kCannotOpenDirectory, path);
            writeText("\\\n");
            return;
        }
        for (const std::string& entry : *entries) saveEntry(childName(name, entry));
        if (oldRoot_) saveOldOnly(name);
        writeLine("\\d", name);
        for (const std::string& entry : *entries) {
            std::string child = childName(name, entry);
            if (table_.typeOf(child) != '\0') continue;
            struct stat childStat;
            if (lookUp(root_ + child, childStat) && S_ISDIR(childStat.st_mode)) {
                name_state_save(child);
            }
        }
    }

  private:
    void saveEntry(const std::string& child) {
        size_t pos = table_.find(child);
        if (pos == FilterTable::kNotFound) {
            recorder_.file_state_save(child);
            return;
        }
        char type = table_.type(pos);
        if (type == '-') return;
        recorder_.file_state_save(child);
        if (type == '.') table_.setType(pos, '-');
    }

    // Names under the old root's directory that are gone from the root.
    void saveOldOnly(const std::string& name) {
        std::string oldPath = *oldRoot_ + name;
        struct stat st;
        if (!lookUp(oldPath, st) || !S_ISDIR(st.st_mode)) return;
        std::optional<std::vector<std::string>> entries = listDirectory(oldPath);
        if (!entries) return;
        for (const std::string& entry : *entries) {
            std::string child = childName(name, entry);
            struct stat now;
            if (lookUp(root_ + "/" + child, now) || !isMissing(errno)) continue;
            char type = table_.typeOf(child);
            if (type != '\0' && type != '+') continue;
            recorder_.file_state_save_old(child);
        }
    }

    FilterTable& table_;
    std::string root_;
    std::optional<std::string> oldRoot_;
    StateRecorder recorder_;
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
