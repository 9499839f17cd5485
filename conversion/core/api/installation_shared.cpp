// Where the shared core's installation keeps its data: the data directory that `cmake --install`
// puts beside the library file (the one pkg-config's converterdatadir names). The relative name
// is fixed at configure time; the folder is found from the library's own file, so an installation
// moved to another prefix still finds it, and a library used from its build tree finds none.
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "encoding_converter.h"

namespace {

char gInstalled[PATH_MAX];

// The installation's data directory into gInstalled; false when there is none.
bool findInstalledDataDirectory() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&findInstalledDataDirectory), &info) == 0 ||
        info.dli_fname == nullptr)
        return false;
    char library[PATH_MAX];
    if (realpath(info.dli_fname, library) == nullptr) return false;
    char* slash = std::strrchr(library, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
    const char kSub[] = VQ_CONVERTER_DATA_SUBDIR;
    if (std::strlen(library) + 1 + sizeof kSub > sizeof gInstalled) return false;
    std::strcpy(gInstalled, library);
    std::strcat(gInstalled, "/");
    std::strcat(gInstalled, kSub);
    struct stat st;
    return stat(gInstalled, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const char* EncodingConverter::installedDataDirectory() {
    static const bool kFound = findInstalledDataDirectory();
    return kFound ? gInstalled : nullptr;
}
