// State lines: mode, owner and group of every name, then "d", "l" and the link target, the time
// with an empty size (devices), or the time and the size.
#include "state_recorder.h"

#include <errno.h>
#include <stdio.h>

#include "list_names.h"
#include "output.h"
#include "state_number.h"

namespace {

std::string_view writtenName(std::string_view name) {
    return !name.empty() && name[0] == '.' ? name.substr(1) : name;
}

void addField(std::string& line, std::string_view text) {
    line += '\t';
    line += text;
}

}  // namespace

bool writeStateLine(std::string_view name, std::string_view tag, const NameAt& at,
                    const struct stat& st) {
    if (!fitsOnLine(name)) return false;
    std::string line(writtenName(name));
    if (!tag.empty()) addField(line, tag);
    addField(line, encodeNumber(st.st_mode));
    addField(line, encodeNumber(st.st_uid));
    addField(line, encodeNumber(st.st_gid));
    switch (kindOf(st.st_mode)) {
        case FileKind::kDirectory:
            addField(line, "d");
            break;
        case FileKind::kLink: {
            // The target is the last field, so a tab in it stays whole; a newline cannot.
            std::string target = readLinkTarget(at);
            if (target.find('\n') != std::string::npos) return false;
            addField(line, "l");
            addField(line, target);
            break;
        }
        case FileKind::kDevice:
            addField(line, encodeNumber(low32(st.st_mtime)));
            addField(line, "");
            break;
        case FileKind::kOther:
            addField(line, encodeNumber(low32(st.st_mtime)));
            addField(line, encodeNumber(low32(st.st_size)));
            break;
    }
    line += '\n';
    writeText(line);
    return true;
}

bool StateRecorder::listedAway(std::string_view name) const {
    char type = table_.typeOf(name);
    return type == '.' || type == '-';
}

void StateRecorder::file_state_save(std::string_view name, const NameAt& at,
                                    const std::optional<NameAt>& old, bool walkRoot) {
    struct stat st;
    if (!lookUp(at, st)) return;
    if (S_ISDIR(st.st_mode) && !walkRoot && listedAway(name)) return;
    if (!fitsOnLine(name)) return warnUnlisted(root_ + std::string(name));
    if (old) {
        struct stat oldStat;
        bool changed;
        if (lookUp(*old, oldStat)) {
            changed = metadataDiffers(st, oldStat, at, *old);
        } else {
            // An old name that exists but cannot be examined gives no line at all.
            if (!isMissing(errno)) return;
            changed = true;
        }
        if (changed) {
            writeText(writtenName(name));
            writeText("\tN\n");
            return;
        }
    }
    if (!writeStateLine(name, "", at, st)) warnUnlisted(root_ + std::string(name));
}

void StateRecorder::file_state_save_old(std::string_view name, const NameAt& old) {
    struct stat st;
    if (!lookUp(old, st)) return;
    if (S_ISDIR(st.st_mode) && listedAway(name)) return;
    if (!writeStateLine(name, "O", old, st)) {
        warnUnlisted(oldRoot_.value_or("") + std::string(name));
    }
}
