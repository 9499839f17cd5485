// dir_state_check: reads the filter part of a state list up to "checklist", then checks every
// state line against the tree under the root, never through a link below a walk root.
#include "state_check.h"

#include <errno.h>

#include "commands.h"
#include "fields.h"
#include "file_info.h"
#include "filter_list.h"
#include "list_names.h"
#include "messages.h"
#include "output.h"
#include "state_number.h"
#include "vqcommon/descriptor.h"

namespace {

constexpr size_t kStateFields = 6;

bool differs(std::string_view field, uint32_t value) {
    std::optional<uint32_t> recorded = decodeNumber(field);
    return !recorded || *recorded != value;
}

// A field that is absent or empty is not there; devices record their size as an empty field.
bool present(const std::vector<std::string_view>& fields, size_t i) {
    return fields.size() > i && !fields[i].empty();
}

}  // namespace

void StateChecker::checkLine(std::string_view line) {
    if (!line.empty() && line[0] == '\\') {
        if (line.size() > 1 && line[1] == 'd') reportNewNames(line.substr(2));
        seen_.clear();
        return;
    }
    file_state_check(line);
    std::string_view name = line.substr(0, line.find('\t'));
    if (!name.empty()) seen_.insert(name, '+');
}

void StateChecker::reportNewNames(std::string_view dir) {
    // A recorded folder that is now a link cannot be opened: nothing behind it is listed.
    vq::Descriptor folder(lookup_.openFolder(dir));
    if (!folder.valid()) return;
    std::optional<std::vector<std::string>> entries = listFolder(folder.get());
    if (!entries) return;
    for (const std::string& entry : *entries) {
        std::string child = childName(dir, entry);
        char type = filter_.typeOf(child);
        if (type == '.' || type == '-') continue;
        // Never recorded, so never new: the list could not hold it.
        if (!fitsOnLine(child) || !linkTargetFits(NameAt{folder.get(), entry, 0})) {
            warnUnlisted(root_ + child);
            continue;
        }
        if (seen_.find(child) != FilterTable::kNotFound) continue;
        writeLine("new ", child);
    }
}

void StateChecker::file_state_check(std::string_view line) {
    std::vector<std::string_view> fields = splitTabs(line, kStateFields);
    if (!present(fields, 0) || !present(fields, 1) || fields[1][0] == 's') return;
    std::string_view name = fields[0];
    NameAt at = lookup_.place(name);
    struct stat st;
    if (!lookUp(at, st)) {
        if (isMissing(errno)) writeLine("deleted ", name);
        return;
    }
    if (differs(fields[1], st.st_mode)) return writeLine("mode ", name);
    if (!present(fields, 2)) return;
    if (differs(fields[2], st.st_uid)) return writeLine("user ", name);
    if (!present(fields, 3)) return;
    if (differs(fields[3], st.st_gid)) return writeLine("group ", name);
    if (!present(fields, 4) || fields[4] == "d") return;
    if (fields[4] == "l") {
        std::string_view recorded = fields.size() > 5 ? fields[5] : std::string_view();
        if (readLinkTarget(at) != recorded) writeLine("link ", name);
        return;
    }
    if (differs(fields[4], low32(st.st_mtime))) return writeLine("mtime ", name);
    if (!present(fields, 5) || fields[5][0] == 's') return;
    if (differs(fields[5], low32(st.st_size))) writeLine("size ", name);
}

int dir_state_check(const Args& args) {
    Input input = Input::optional(args.size() > 1 ? args[0] : nullptr);
    LineReader& lines = input.lines();
    FilterTable filter;
    if (!readFilterListUntil(lines, filter, "checklist")) return kExitOk;
    StateChecker checker(filter, args.back());
    while (lines.next()) checker.checkLine(lines.line());
    return kExitOk;
}
