// The temporary test folders: made with mkdtemp, removed recursively without calling a shell, so a
// path with quotes or blanks cannot go astray.
#include "vqtest/temp_dir.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace vqtest {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

std::string tmpRoot() {
    const char* dir = getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

}  // namespace

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = tmpRoot() + "/" + prefix + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // Depth first, not following links, so a link planted by a test is removed, not its target.
    nftw(path_.c_str(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
}

namespace {

// The process's folders by prefix, removed at exit.
std::map<std::string, TempDir*>& processFolders() {
    static std::map<std::string, TempDir*>* folders = new std::map<std::string, TempDir*>();
    return *folders;
}

void removeProcessFolders() {
    for (auto& entry : processFolders()) delete entry.second;
    processFolders().clear();
}

}  // namespace

const std::string& processTempDir(const std::string& prefix) {
    std::map<std::string, TempDir*>& folders = processFolders();
    auto found = folders.find(prefix);
    if (found != folders.end()) return found->second->path();
    if (folders.empty()) atexit(removeProcessFolders);
    TempDir* folder = new TempDir(prefix);
    if (folder->path().empty()) abort();
    folders[prefix] = folder;
    return folder->path();
}

}  // namespace vqtest
