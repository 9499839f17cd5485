// The walk that the translation-table manager and the CMap listing share: every entry of every
// directory along a colon-separated path.
#ifndef TESSMER_CONVERT_PATH_SCAN_H
#define TESSMER_CONVERT_PATH_SCAN_H

#include <functional>

#include "base/filename.h"

namespace tessmer {

// Calls each with every entry (directory + "/" + name) of the path's directories, in path order
// and then directory order. Directories that do not open are skipped; a file or file-name error
// raised by each ends the walk of that directory, and the walk goes on with the next one. A null
// or empty path walks nothing.
void scanPathEntries(const char* path, const std::function<void(const filename&)>& each);

}  // namespace tessmer

#endif
