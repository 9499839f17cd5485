// Opening and mapping what the server publishes: its files are opened without following links and
// must be regular files of root or of this process's user, long enough for what is read there
// (touching a mapping past a file's end raises SIGBUS); devices are opened as named.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "glanthe_int.h"

namespace glanthe {

void dgai_read_slot_text(const void* base, size_t off, size_t len, char* out) {
    const char* slot = static_cast<const char*>(base) + off;
    size_t n = strnlen(slot, len);
    if (n == len) n = 0;
    std::memcpy(out, slot, n);
    out[n] = '\0';
}

int dgai_open_shared_file(const char* path, uint64_t min_size) {
    int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // The names are fixed and the folders shared: a file another user planted there would name the
    // device the client opens and the words it writes into.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != 0 && st.st_uid != geteuid()) ||
        static_cast<uint64_t>(st.st_size) < min_size) {
        close(fd);
        return -1;
    }
    return fd;
}

bool dgai_device_covers(int fd, uint64_t min_size) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return static_cast<uint64_t>(st.st_size) >= min_size;
    return true;
}

int dgai_open_device(const char* path, uint64_t min_size) {
    if (!path || path[0] == '\0') return -1;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!dgai_device_covers(fd, min_size)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool dgai_map_lock_pages(int fd, uint64_t offset, volatile int** lock, volatile int** unlock) {
    if (fd < 0 || !dgai_device_covers(fd, offset + 8192)) return false;
    void* a =
        mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (a == MAP_FAILED) return false;
    void* b =
        mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (b == MAP_FAILED) {
        munmap(a, 8192);
        return false;
    }
    *lock = static_cast<volatile int*>(a);
    *unlock = static_cast<volatile int*>(b);
    return true;
}

uint64_t dgai_system_page_size() {
    static const uint64_t kSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return kSize;
}

bool dgai_display_number(const char* name, unsigned* number) {
    if (!name) return false;
    // Read in place: the host part is never copied, so its length does not matter.
    const char* colon = name[0] == ':' ? name : std::strchr(name, ':');
    return colon && std::sscanf(colon + 1, "%u", number) == 1;
}

bool dgai_display_file_name(const char* display_name, const char* dir, const char* stem,
                            uint32_t id, char* out, size_t len) {
    unsigned number;
    if (!dgai_display_number(display_name, &number)) return false;
    if (!dir || dir[0] == '\0') dir = "/tmp";
    if (std::strlen(dir) > kMaxServerDirectory) return false;
    int n = std::snprintf(out, len, "%s/%s%x.%08x", dir, stem, number, static_cast<unsigned>(id));
    return n > 0 && static_cast<size_t>(n) < len;
}

void dgai_unmap_lock_pages(volatile int* lock, volatile int* unlock) {
    if (lock) munmap(const_cast<int*>(lock), 8192);
    if (unlock) munmap(const_cast<int*>(unlock), 8192);
}

}  // namespace glanthe
