// The CMap files installed along a colon-separated directory list, each with the CMap name its
// header gives, and the name of one file.
#ifndef TESSMER_CONVERT_CMAP_PATH_H
#define TESSMER_CONVERT_CMAP_PATH_H

#include <vector>

#include "base/filename.h"
#include "base/string.h"

namespace tessmer {

class SystemCMapPath {
  public:
    explicit SystemCMapPath(const char* path);

    unsigned count() const { return static_cast<unsigned>(files_.size()); }
    // Each file's canonical name and its CMap name, index by index, in the order found.
    const filename* files() const { return files_.data(); }
    const string* names() const { return names_.data(); }
    // The file of the first entry with the CMap name, or null.
    const filename* findCMap(const string& name) const;

  private:
    std::vector<filename> files_;
    std::vector<string> names_;
};

// Why a file gives no CMap name, thrown by GetCMapName as an int.
enum CMapNameError : int {
    kCMapNotRegular = 1,  // not a regular file
    kCMapNoHeader = 2,    // it does not start with the CMap header
    kCMapNoKey = 3,       // "/CMapName" is not within its first 8192 bytes
    kCMapNoName = 4,      // no name follows it there
};

// The CMap name of one file; a CMapNameError when there is none. File errors pass through.
string GetCMapName(const filename& file);

}  // namespace tessmer

#endif
