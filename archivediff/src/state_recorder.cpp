// State lines: mode, owner and group of every name, then "d", "l" and the link target, the time
// with an empty size (devices), or the time and the size.
#include "state_recorder.h"

#include <errno.h>
#include <stdio.h>

#include "file_info.h"
#include "output.h"
#include "state_number.h"

namespace {

std::string_view writtenName(std::string_view name) {
    return !name.empty() && name[0] == '.' ? name.substr(1) : name;
}

void writeField(std::string_view text) {
    putchar('\t');
    writeText(text);
}

}  // namespace

void writeStateLine(std::string_view name, std::string_view tag, const std::string& path,
                    const struct stat& st) {
    writeText(writtenName(name));
    if (!tag.empty()) writeField(tag);
    writeField(encodeNumber(st.st_mode));
    writeField(encodeNumber(st.st_uid));
    writeField(encodeNumber(st.st_gid));
    switch (kindOf(st.st_mode)) {
        case FileKind::kDirectory:
            writeField("d");
            break;
        case FileKind::kLink:
            writeField("l");
            writeField(readLinkTarget(path));
            break;
        case FileKind::kDevice:
            writeField(encodeNumber(low32(st.st_mtime)));
            writeField("");
            break;
        case FileKind::kOther:
            writeField(encodeNumber(low32(st.st_mtime)));
            writeField(encodeNumber(low32(st.st_size)));
            break;
    }
    putchar('\n');
}

bool StateRecorder::listedAway(std::string_view name) const {
    char type = table_.typeOf(name);
    return type == '.' || type == '-';
}

void StateRecorder::file_state_save(std::string_view name, bool walkRoot) {
    std::string path = root_ + "/" + std::string(name);
    struct stat st;
    if (!lookUp(path, st)) return;
    if (S_ISDIR(st.st_mode) && !walkRoot && listedAway(name)) return;
    if (oldRoot_) {
        std::string oldPath = *oldRoot_ + "/" + std::string(name);
        struct stat old;
        bool changed;
        if (lookUp(oldPath, old)) {
            changed = metadataDiffers(st, old, path, oldPath);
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
    writeStateLine(name, "", path, st);
}

void StateRecorder::file_state_save_old(std::string_view name) {
    std::string path = *oldRoot_ + "/" + std::string(name);
    struct stat st;
    if (!lookUp(path, st)) return;
    if (S_ISDIR(st.st_mode) && listedAway(name)) return;
    writeStateLine(name, "O", path, st);
}
