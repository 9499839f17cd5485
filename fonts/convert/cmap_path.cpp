// Recognising CMap files by their first bytes: the header text, then the name after "/CMapName".
#include "convert/cmap_path.h"

#include <cstring>

#include "base/file.h"
#include "path_scan.h"

namespace tessmer {
namespace {

// The name is looked for in the first 8 KB. (Current CMap files carry a copyright block of some
// 2,400 bytes in their header comments, which puts "/CMapName" beyond the first 2 KB of every one
// of them.)
constexpr unsigned kHeadSize = 8192;
constexpr char kHeader[] = "%!PS-Adobe-3.0 Resource-CMap";
constexpr char kKey[] = "/CMapName";

// The CMap name in a file's first bytes, or the reason there is none.
int nameIn(const filename& name, string& out) {
    if (name.type() != filename::regular) return kCMapNotRegular;
    file f(name, file::readonly);
    unsigned char head[kHeadSize];
    unsigned n = 0;
    while (n < kHeadSize) {
        unsigned got = f.blockread(head + n, kHeadSize - n);
        if (got == 0) break;
        n += got;
    }
    size_t headerLength = sizeof kHeader - 1;
    if (n < headerLength || std::memcmp(head, kHeader, headerLength) != 0) return kCMapNoHeader;
    auto* key = static_cast<const unsigned char*>(memmem(head, n, kKey, sizeof kKey - 1));
    if (key == nullptr) return kCMapNoKey;
    // The name's slash comes after the key and at least one separating byte.
    size_t from = static_cast<size_t>(key - head) + 10;
    if (from >= n) return kCMapNoName;
    auto* slash = static_cast<const unsigned char*>(std::memchr(head + from, '/', n - from));
    if (slash == nullptr) return kCMapNoName;
    const unsigned char* start = slash + 1;
    const unsigned char* end = start;
    while (end < head + n && *end >= 33) ++end;
    if (end == start || end == head + n) return kCMapNoName;
    out = string(static_cast<unsigned>(end - start), start);
    return 0;
}

}  // namespace

SystemCMapPath::SystemCMapPath(const char* path) {
    scanPathEntries(path, [this](const filename& file) {
        string name;
        if (nameIn(file, name) != 0) return;
        files_.push_back(filename(file.canonical()));
        names_.push_back(name);
    });
}

const filename* SystemCMapPath::findCMap(const string& name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name) == 0) return &files_[i];
    return nullptr;
}

string GetCMapName(const filename& file) {
    string name;
    int error = nameIn(file, name);
    if (error != 0) throw error;
    return name;
}

}  // namespace tessmer
