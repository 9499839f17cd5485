// dir_state_save: copies the filter list, then walks "/" and every "+" entry not yet reached and
// writes one state line per name, grouped by directory and closed by a directory marker
// ("\d" and the name) or, for a walk root that is not walked as a directory, a backslash line.
// Below a walk root every folder, in the tree and under the old root, is opened from its
// parent's descriptor, so a name swapped for a link while the walk runs is never followed, and
// the walk reaches any depth.
#include <errno.h>

#include <string>

#include "commands.h"
#include "file_info.h"
#include "filter_list.h"
#include "list_names.h"
#include "messages.h"
#include "output.h"
#include "state_recorder.h"
#include "vqcommon/descriptor.h"

namespace {

[[noreturn]] void failComparison(const std::string&) {
    error_exit(tr(msg::kComparison));
}

// The same folder under the old root (when there is one): open when it is a folder there, else
// the reason, which every lookup of its entries then gives.
struct OldFolder {
    bool present;
    vq::Descriptor fd;
    int error;

    explicit OldFolder(const std::optional<NameAt>& at)
        : present(at.has_value()),
          fd(at ? openFolder(*at) : -1),
          error(at && !fd.valid() ? errno : 0) {}
    std::optional<NameAt> entry(const std::string& name) const {
        if (!present) return std::nullopt;
        return NameAt{fd.get(), name, error};
    }
};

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
        walk(name, rootPath(name), oldPath(name), own, walkRoot);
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

    void walk(const std::string& name, const NameAt& at, const std::optional<NameAt>& old,
              const Lines& own, bool walkRoot) {
        if (!fitsOnLine(name)) return warnUnlisted(root_ + name);
        struct stat st;
        if (!lookUp(at, st)) return warn(msg::kCannotCheckName, root_ + name);
        if (!S_ISDIR(st.st_mode)) {
            recorder_.file_state_save(name, own.at, own.old);
            writeText("\\\n");
            return;
        }
        if (walkRoot) recorder_.file_state_save(name, own.at, own.old, true);
        vq::Descriptor folder(openFolder(at));
        std::optional<std::vector<std::string>> entries;
        if (folder.valid()) entries = listFolder(folder.get());
        // A folder swapped for a link since it was looked up, or one deeper than the descriptors
        // allow, is not walked.
        if (!entries) {
            warn(msg::kCannotOpenDirectory, root_ + name);
            writeText("\\\n");
            return;
        }
        OldFolder oldFolder(old);
        for (const std::string& entry : *entries) {
            saveEntry(childName(name, entry),
                      Lines{NameAt{folder.get(), entry, 0}, oldFolder.entry(entry)});
        }
        if (oldRoot_) saveOldOnly(name, folder.get(), oldFolder);
        writeLine("\\d", name);
        for (const std::string& entry : *entries)
            walkChild(childName(name, entry), folder.get(), oldFolder, entry);
    }

    // A child that is not listed at all and is a folder is walked in turn.
    void walkChild(const std::string& child, int folder, const OldFolder& oldFolder,
                   const std::string& entry) {
        if (table_.typeOf(child) != '\0' || !fitsOnLine(child)) return;
        Lines own{NameAt{folder, entry, 0}, oldFolder.entry(entry)};
        struct stat st;
        if (lookUp(own.at, st) && S_ISDIR(st.st_mode)) walk(child, own.at, own.old, own, false);
    }

    void saveEntry(const std::string& child, const Lines& where) {
        size_t pos = table_.find(child);
        if (pos == FilterTable::kNotFound) {
            recorder_.file_state_save(child, where.at, where.old);
            return;
        }
        char type = table_.type(pos);
        if (type == '-') return;
        recorder_.file_state_save(child, where.at, where.old);
        if (type == '.') table_.setType(pos, '-');
    }

    // Names under the old root's folder that are gone from the root's `folder`.
    void saveOldOnly(const std::string& name, int folder, const OldFolder& oldFolder) {
        if (!oldFolder.fd.valid()) return;
        std::optional<std::vector<std::string>> entries = listFolder(oldFolder.fd.get());
        if (!entries) return;
        for (const std::string& entry : *entries) {
            std::string child = childName(name, entry);
            struct stat now;
            if (lookUp(NameAt{folder, entry, 0}, now) || !isMissing(errno)) continue;
            char type = table_.typeOf(child);
            if (type != '\0' && type != '+') continue;
            recorder_.file_state_save_old(child, *oldFolder.entry(entry));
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
