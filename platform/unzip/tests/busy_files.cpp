// The busy-file stand-in: unlinkat defined in the test program takes the place of the C library's
// and hands every other call on to it.
#include "busy_files.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::string gBusy;

}  // namespace

namespace uzptest {

void setBusyFileName(const char* name) {
    gBusy = name != nullptr ? name : "";
}

}  // namespace uzptest

extern "C" int unlinkat(int dirfd, const char* path, int flags) {
    using Fn = int (*)(int, const char*, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "unlinkat"));
    const char* slash = std::strrchr(path, '/');
    const char* last = slash != nullptr ? slash + 1 : path;
    if (!gBusy.empty() && gBusy == last && (flags & AT_REMOVEDIR) == 0) {
        errno = ETXTBSY;
        return -1;
    }
    return real(dirfd, path, flags);
}
