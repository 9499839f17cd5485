// scanPathEntries.
#include "path_scan.h"

#include <dirent.h>

#include <memory>

#include "base/file.h"
#include "base/list.h"
#include "base/search_path.h"

namespace tessmer {
namespace {

// Visits the entries of each directory on a path, splitting the path first and then opening the
// directories one at a time. DirCloser closes the open directory at the end of its turn, also when
// the callback throws.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

void scanPathEntries(const char* path, const std::function<void(const filename&)>& each) {
    if (path == nullptr) return;
    list<string> dirs;
    SplitColonSeparatedPath(path, &dirs);
    if (dirs.count() == 0) return;
    std::unique_ptr<string[]> all(dirs.toArray());
    for (unsigned d = 0; d < dirs.count(); ++d) {
        std::unique_ptr<DIR, DirCloser> dir(opendir(all[d].c_str()));
        if (!dir) continue;
        string prefix = all[d];
        if (prefix.length() > 0 && prefix[prefix.length() - 1] != '/') prefix.append('/');
        // Entries are not filtered, so the callback also gets "." and "..". Exceptions of other
        // types leave the function.
        try {
            while (dirent* entry = readdir(dir.get())) each(filename(prefix + entry->d_name));
        } catch (const file::fileerror&) {
            // What was found in this directory so far stays.
        } catch (const filename::xfileaccess&) {
        }
    }
}

}  // namespace tessmer
