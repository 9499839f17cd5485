// File access tests, folder creation and file information of the portable runtime, over
// access(2), mkdir(2) and stat(2).
#include "vqpr.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

PRTime toPRTime(const struct timespec& ts) {
    return PRTime(ts.tv_sec) * PR_USEC_PER_SEC + ts.tv_nsec / 1000;
}

bool statInfo(const char* name, PRFileInfo64* info) {
    struct stat st;
    if (name == nullptr || info == nullptr || stat(name, &st) != 0) return false;
    info->type = S_ISREG(st.st_mode)   ? PR_FILE_FILE
                 : S_ISDIR(st.st_mode) ? PR_FILE_DIRECTORY
                                       : PR_FILE_OTHER;
    info->size = st.st_size;
    info->modifyTime = toPRTime(st.st_mtim);
    // The file system keeps no creation time here; the last status change is the closest.
    info->creationTime = toPRTime(st.st_ctim);
    return true;
}

}  // namespace

extern "C" PRStatus PR_Access(const char* name, PRAccessHow how) {
    if (name == nullptr) return PR_FAILURE;
    int mode = how == PR_ACCESS_WRITE_OK ? W_OK : how == PR_ACCESS_READ_OK ? R_OK : F_OK;
    return access(name, mode) == 0 ? PR_SUCCESS : PR_FAILURE;
}

extern "C" PRStatus PR_MkDir(const char* name, PRIntn mode) {
    if (name == nullptr) return PR_FAILURE;
    return mkdir(name, mode_t(mode)) == 0 ? PR_SUCCESS : PR_FAILURE;
}

extern "C" PRStatus PR_GetFileInfo64(const char* name, PRFileInfo64* info) {
    return statInfo(name, info) ? PR_SUCCESS : PR_FAILURE;
}

extern "C" PRStatus PR_GetFileInfo(const char* name, PRFileInfo* info) {
    PRFileInfo64 wide;
    if (info == nullptr || !statInfo(name, &wide)) return PR_FAILURE;
    info->type = wide.type;
    info->size = wide.size > INT32_MAX ? -1 : PRInt32(wide.size);
    info->creationTime = wide.creationTime;
    info->modifyTime = wide.modifyTime;
    return PR_SUCCESS;
}
