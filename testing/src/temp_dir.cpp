// The temporary test folder: made with mkdtemp, removed recursively without calling a shell, so a
// path with quotes or blanks cannot go astray.
#include "vqtest/temp_dir.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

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

}  // namespace vqtest
