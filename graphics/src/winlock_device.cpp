// The window-lock device: opened once per process, it hands out lock and unlock pages as two
// mappings of one page, for windows, colormaps and pixmaps whose lock type is 1.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "glanthe_int.h"
#include "vq_winlock.h"

namespace glanthe {
namespace {

pthread_mutex_t g_winlock_mutex = PTHREAD_MUTEX_INITIALIZER;
int g_winlock_fd = -1;
long g_page_size = 0;

// Opens the device on first use; the descriptor, or -1.
int dgai_winlock_fd() {
    if (g_winlock_fd >= 0) return g_winlock_fd;
    int n = vq_winlock_path_count();
    for (int i = 0; i < n; i++) {
        char path[4096];
        if (vq_winlock_path(i, path, sizeof path) != 0) continue;
        int fd = open(path, O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            g_page_size = sysconf(_SC_PAGESIZE);
            g_winlock_fd = fd;
            break;
        }
    }
    return g_winlock_fd;
}

uintptr_t dgai_page_of(const void* p) {
    return reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(g_page_size - 1);
}

}  // namespace

bool dgai_winlock_device_open() {
    MutexLock hold(&g_winlock_mutex);
    return g_winlock_fd >= 0;
}

}  // namespace glanthe

extern "C" {

int _dga_winlockat(unsigned long offset, int** lockPage, int** unlockPage) {
    using namespace glanthe;
    if (!lockPage || !unlockPage) {
        errno = EINVAL;
        return -1;
    }
    int fd;
    unsigned long page;
    {
        MutexLock hold(&g_winlock_mutex);
        fd = dgai_winlock_fd();
        if (fd < 0) {
            errno = EINVAL;
            return -1;
        }
        page = static_cast<unsigned long>(g_page_size);
    }
    unsigned long base = offset & ~(page - 1);
    unsigned long within = offset - base;
    // The offset comes from the server's files: a word that is misaligned or runs past the one page
    // mapped would be written outside its mapping by the first lock.
    if (within % sizeof(int) != 0 || within + sizeof(int) > page) {
        errno = EINVAL;
        return -1;
    }
    // A regular file standing in for the device must hold the whole page.
    if (!dgai_device_covers(fd, static_cast<uint64_t>(base) + page)) {
        errno = ENOSPC;
        return -1;
    }
    void* a = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(base));
    if (a == MAP_FAILED) {
        errno = ENOSPC;
        return -1;
    }
    void* b = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(base));
    if (b == MAP_FAILED) {
        munmap(a, page);
        errno = ENOSPC;
        return -1;
    }
    *lockPage = reinterpret_cast<int*>(static_cast<char*>(a) + within);
    *unlockPage = reinterpret_cast<int*>(static_cast<char*>(b) + within);
    return 0;
}

int _dga_winlockdt(int* lockPage, int* unlockPage) {
    using namespace glanthe;
    if (!dgai_winlock_device_open()) {
        errno = EINVAL;
        return -1;
    }
    size_t page = static_cast<size_t>(g_page_size);
    for (int* p : {lockPage, unlockPage}) {
        if (munmap(reinterpret_cast<void*>(dgai_page_of(p)), page) != 0)
            perror("_dga_winlockdt: munmap");
    }
    return 0;
}
}
