// Enumeration of a file-system directory for the search path: the entry record starts with
// the entry's name, whatever the platform's own directory record looks like.
#include <dirent.h>
#include <limits.h>

#include <cstdlib>
#include <cstring>

#include "res_zip.h"

static_assert(sizeof(RES_DirectoryEntry::name) == NAME_MAX + 1, "an entry name fills the record");

struct RES_Directory {
    RES_DirectoryEntry entry;  // handed out by RES_ReadDirectory
    DIR* stream;
};

extern "C" {

RES_Directory* RES_OpenDirectory(const char* path) {
    if (path == nullptr) return nullptr;
    DIR* stream = opendir(path);
    if (stream == nullptr) return nullptr;
    RES_Directory* directory = static_cast<RES_Directory*>(std::calloc(1, sizeof(RES_Directory)));
    if (directory == nullptr) {
        closedir(stream);
        return nullptr;
    }
    directory->stream = stream;
    return directory;
}

RES_DirectoryEntry* RES_ReadDirectory(RES_Directory* directory, int flags) {
    if (directory == nullptr) return nullptr;
    while (const dirent* entry = readdir(directory->stream)) {
        if ((flags & RES_SKIP_DOT) && std::strcmp(entry->d_name, ".") == 0) continue;
        if ((flags & RES_SKIP_DOTDOT) && std::strcmp(entry->d_name, "..") == 0) continue;
        std::strncpy(directory->entry.name, entry->d_name, sizeof directory->entry.name - 1);
        directory->entry.name[sizeof directory->entry.name - 1] = '\0';
        return &directory->entry;
    }
    return nullptr;
}

void RES_CloseDirectory(RES_Directory* directory) {
    if (directory == nullptr) return;
    closedir(directory->stream);
    std::free(directory);
}

void FlipSlashes(char*) {}

}  // extern "C"
