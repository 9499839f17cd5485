// Colormap grab: the server publishes a colormap in "/tmp/cm%08x"; the client writes entries into
// it under the colormap's lock pages, keeps the written range and counter in step, and loads a
// hardware colormap into the frame-buffer device as well.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "glanthe_int.h"
#include "vq_fbcontrol.h"

namespace glanthe {

// Colormap file: byte offsets of its header fields.
namespace cmf {
constexpr size_t kHeaderLength = 512;
constexpr uint32_t kMagic = 0x434D4150;
constexpr size_t kVersion = 4;
constexpr size_t kCounter = 8;
constexpr size_t kLockOffset = 20;
constexpr size_t kDevicePath = 56, kDevicePathLength = 40;
constexpr size_t kLockPath = 96, kLockPathLength = 40;
constexpr size_t kExtraPresent = 136;
constexpr size_t kHardware = 140;
constexpr size_t kExtraPath1 = 148, kExtraPath1Length = 84;
constexpr size_t kExtraPath2 = 232, kExtraPath2Length = 88;
constexpr size_t kEntries = 320;
constexpr size_t kLowest = 324;
constexpr size_t kRangeLength = 328;
constexpr size_t kId = 332;
constexpr size_t kIndexFlags = 336;
constexpr size_t kArrays = 364;
constexpr size_t kLockType = 372;
constexpr size_t kDeviceInfo = 376;
}  // namespace cmf

namespace {

// The longest path slot in the header, kExtraPath2, is 88 bytes, so a buffer of kMaxPath + 1 holds
// a slot filled to its end plus the terminator.
constexpr size_t kMaxPath = 88;

// One open extra device, shared by every colormap slot that names the same path. The list has no
// lock of its own: dga_cm_grab and dga_cm_ungrab hold the GlobalLock around each path that reaches
// it.
struct DevNode {
    int fd;
    int count;
    char path[kMaxPath + 1];
    DevNode* next;
};

DevNode* devlist = nullptr;

// Opens an extra device once per path, counting its users.
int orlenwindows_open(const char* path) {
    for (DevNode* n = devlist; n; n = n->next) {
        if (std::strcmp(n->path, path) == 0) {
            n->count++;
            return n->fd;
        }
    }
    // The node is allocated before the device is opened, so running out of memory leaves no
    // descriptor to close.
    auto* n = new (std::nothrow) DevNode{};
    if (!n) return -1;
    n->fd = dgai_open_device(path, 0);
    if (n->fd < 0) {
        delete n;
        return -1;
    }
    n->count = 1;
    std::snprintf(n->path, sizeof n->path, "%s", path);
    n->next = devlist;
    devlist = n;
    return n->fd;
}

// Drops one use, found by descriptor. If two slots name the same path, both hold the same fd with
// count 2, and only the second close really closes it. An fd that is not in the list is ignored.
void orlenwindows_close(int fd) {
    for (DevNode** p = &devlist; *p; p = &(*p)->next) {
        DevNode* n = *p;
        if (n->fd != fd) continue;
        if (--n->count <= 0) {
            close(n->fd);
            *p = n->next;
            delete n;
        }
        return;
    }
}

}  // namespace
}  // namespace glanthe

// One grabbed colormap, shared by all grabs of the same token and counted in refs. The descriptors
// are -1 while unset, which is how cleanup_lockpages tells what a half-finished grab had reached.
struct dga_cm_record {
    uint8_t* file;
    size_t length;
    int32_t last_change;
    volatile uint32_t* change_counter;
    int lock_depth;
    volatile int* lock_page;
    volatile int* unlock_page;
    int use_extended;
    int token;
    int reserved_fd;
    int device_fd;
    int lock_fd;
    int extra_fd[2];
    int refs;
    dga_cm_record* next;
    void* client_info;
    // Bookkeeping of this library.
    bool owns_device;
    // Decides how the lock pages are given back, so it has to be set before lock_page is.
    uint32_t lock_type;
    // Entry count and array offset are copied from the header that passed the length check. Later
    // bounds use these copies, so a change to the shared header cannot move accesses outside the
    // mapping.
    int64_t entries;
    uint64_t arrays;
};

namespace glanthe {
namespace {

dga_cm_record* grabbed_list = nullptr;

// Releases what a grab made, whether it finished or failed half-way.
void cleanup_lockpages(dga_cm_record* cm, bool close_device) {
    for (int& fd : cm->extra_fd) {
        if (fd >= 0) orlenwindows_close(fd);
        fd = -1;
    }
    if (cm->lock_page) {
        // Pages from _dga_winlockat go back through _dga_winlockdt; pages mapped from a descriptor
        // are unmapped instead.
        if (cm->lock_type == 1) {
            _dga_winlockdt(const_cast<int*>(cm->lock_page), const_cast<int*>(cm->unlock_page));
        } else {
            dgai_unmap_lock_pages(cm->lock_page, cm->unlock_page);
        }
    }
    if (cm->lock_fd >= 0 && cm->lock_fd != cm->device_fd) close(cm->lock_fd);
    if (cm->file) munmap(cm->file, cm->length);
    if (close_device && cm->device_fd >= 0) close(cm->device_fd);
    // A failed grab is already in the list as well, so the record is unlinked here before it is
    // deleted.
    for (dga_cm_record** p = &grabbed_list; *p; p = &(*p)->next) {
        if (*p == cm) {
            *p = cm->next;
            break;
        }
    }
    delete cm;
}

// Reads and checks the header, then maps the header and arrays; false when the file is unusable.
bool dgai_map_colormap_file(dga_cm_record* cm, int token) {
    // The token is printed as eight hex digits: token 0x2a gives "/tmp/cm0000002a".
    char path[32];
    std::snprintf(path, sizeof path, "/tmp/cm%08x", static_cast<unsigned>(token));
    int fd = dgai_open_shared_file(path, cmf::kHeaderLength);
    if (fd < 0) return false;
    alignas(4) uint8_t header[cmf::kHeaderLength];
    bool ok = pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    uint32_t magic, entries, arrays;
    std::memcpy(&magic, header + 0, 4);
    std::memcpy(&entries, header + cmf::kEntries, 4);
    std::memcpy(&arrays, header + cmf::kArrays, 4);
    // The arrays (10 bytes per entry) and the header must both lie inside the file.
    uint64_t length = static_cast<uint64_t>(arrays) + 10ull * entries;
    // With arrays at 1024 and 256 entries the length is 1024 + 2560 = 3584. A smaller sum is
    // raised to 512 because the header fields are read through the same mapping.
    if (length < cmf::kHeaderLength) length = cmf::kHeaderLength;
    // The entry limit keeps the count within an int, which cut relies on when it narrows a clipped
    // count. The sum above is 64-bit, so large header values cannot wrap it.
    ok = ok && magic == cmf::kMagic && entries <= 0x7fffffffu && dgai_device_covers(fd, length);
    if (ok) {
        void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) {
            ok = false;
        } else {
            cm->file = static_cast<uint8_t*>(m);
            cm->length = length;
            cm->entries = entries;
            cm->arrays = arrays;
        }
    }
    close(fd);
    return ok;
}

// Needs the file mapped and device_fd set, since lock type 0 without a path of its own maps the
// pages from the colormap's device.
bool dgai_take_lock_pages(dga_cm_record* cm) {
    uint32_t version = load32(cm->file, cmf::kVersion);
    // A version 0 header is taken as type 0 without reading the type field.
    cm->lock_type = version >= 1 ? load32(cm->file, cmf::kLockType) : 0;
    uint64_t offset = load32(cm->file, cmf::kLockOffset);
    if (cm->lock_type == 1) {
        int *lock = nullptr, *unlock = nullptr;
        if (_dga_winlockat(static_cast<unsigned long>(offset), &lock, &unlock) != 0) return false;
        cm->lock_page = lock;
        cm->unlock_page = unlock;
        return true;
    }
    if (cm->lock_type != 0) return true;  // an unknown type leaves the colormap without lock pages
    char path[cmf::kLockPathLength + 1];
    dgai_read_slot_text(cm->file, cmf::kLockPath, cmf::kLockPathLength, path);
    int fd = cm->device_fd;
    if (path[0] != '\0') {
        cm->lock_fd = dgai_open_device(path, 0);
        if (cm->lock_fd < 0) return false;
        fd = cm->lock_fd;
    }
    return dgai_map_lock_pages(fd, offset, &cm->lock_page, &cm->unlock_page);
}

// Each descriptor is stored as soon as it is opened, so if the second path fails,
// cleanup_lockpages still releases the first. An empty path just leaves its slot at -1.
bool dgai_open_extra_devices(dga_cm_record* cm) {
    if (load32(cm->file, cmf::kExtraPresent) == 0) return true;
    const size_t slots[2][2] = {{cmf::kExtraPath1, cmf::kExtraPath1Length},
                                {cmf::kExtraPath2, cmf::kExtraPath2Length}};
    for (int i = 0; i < 2; i++) {
        char path[kMaxPath + 1];
        dgai_read_slot_text(cm->file, slots[i][0], slots[i][1], path);
        if (path[0] == '\0') continue;
        cm->extra_fd[i] = orlenwindows_open(path);
        if (cm->extra_fd[i] < 0) return false;
    }
    return true;
}

// The entries first .. first + count - 1 that exist; false when there are none.
bool cut(const dga_cm_record* cm, int first, int& count) {
    // The sum is made in 64 bits so that a huge count cannot overflow. With 256 entries, first 250
    // and count 10 are cut to count 6; a negative first is refused, not clipped.
    if (first < 0 || first >= cm->entries || count <= 0) return false;
    if (static_cast<int64_t>(first) + count > cm->entries)
        count = static_cast<int>(cm->entries - first);
    return count > 0;
}

// The arrays lie one after another: three of 16-bit values, then at index 3 one byte per entry
// marking it as written. With 256 entries they start 0, 512, 1024 and 1536 bytes after cm->arrays.
uint8_t* channel(dga_cm_record* cm, int which) {
    return cm->file + cm->arrays + 2ull * static_cast<uint64_t>(cm->entries) * which;
}

// Tries the richest request first: with id and index flags, then with id alone, then the basic
// load without an id.
void dgai_load_device(dga_cm_record* cm, int first, int count, const unsigned char* red,
                      const unsigned char* green, const unsigned char* blue) {
    int id = static_cast<int>(load32(cm->file, cmf::kId));
    int flags = static_cast<int>(load32(cm->file, cmf::kIndexFlags));
    auto r = const_cast<unsigned char*>(red);
    auto g = const_cast<unsigned char*>(green);
    auto b = const_cast<unsigned char*>(blue);
    if (cm->use_extended) {
        vq_fb_cmap_ext arg{0, id, first | flags, count, r, g, b};
        if (vq_fb_control(cm->device_fd, VQ_FB_CMAP_LOAD_EXT, &arg) == 0) return;
        vq_fb_cmap_ext plain{0, id, first, count, r, g, b};
        if (vq_fb_control(cm->device_fd, VQ_FB_CMAP_LOAD_ID, &plain) == 0) return;
        // Both requests with an id failed, so this record goes straight to the basic load from now
        // on.
        cm->use_extended = 0;
    }
    vq_fb_cmap arg{first | flags, count, r, g, b};
    (void)vq_fb_control(cm->device_fd, VQ_FB_CMAP_LOAD, &arg);
}

void dgai_write_entries(dga_cm_record* cm, int first, int count, const unsigned char* red,
                        const unsigned char* green, const unsigned char* blue,
                        DgaColormapCallback callback, bool use_device) {
    // Shared body of dga_cm_put and dga_cm_write, which differ only in how a hardware colormap is
    // loaded. The GlobalLock is taken before the page lock, as in dga_cm_get; keep that order.
    if (!cm || !red || !green || !blue) return;
    GlobalLock hold;
    if (!cut(cm, first, count)) return;
    PageLock locked(cm->lock_depth, cm->lock_page, cm->unlock_page);
    // The written range grows to cover both what it covered and the new entries. (Moving only its
    // start down, keeping its length, would drop entries written earlier at its top.)
    int64_t lowest = static_cast<int32_t>(load32(cm->file, cmf::kLowest));
    int64_t length = static_cast<int32_t>(load32(cm->file, cmf::kRangeLength));
    int64_t end = static_cast<int64_t>(first) + count;
    // A length of zero or less means nothing is recorded yet, so the range starts afresh.
    // Otherwise, with 10..14 recorded, writing 3 entries at 4 gives top 15, lowest 4 and length
    // 11, which is 4..14.
    if (length <= 0) {
        lowest = first;
        length = count;
    } else {
        int64_t top = lowest + length > end ? lowest + length : end;
        if (first < lowest) lowest = first;
        length = top - lowest;
    }
    store32(cm->file, cmf::kLowest, static_cast<uint32_t>(lowest));
    store32(cm->file, cmf::kRangeLength, static_cast<uint32_t>(length));
    uint8_t* written = channel(cm, 3);
    for (int i = 0; i < count; i++) {
        const unsigned char* src[3] = {red, green, blue};
        for (int c = 0; c < 3; c++) {
            // Multiplying by 257 repeats the byte in both halves: 128 becomes 0x8080 and 255
            // becomes 0xFFFF, so the full range is reached and dga_cm_get recovers the byte from
            // the top half.
            uint16_t v = static_cast<uint16_t>(src[c][i] * 257);
            std::memcpy(channel(cm, c) + 2ull * (first + i), &v, 2);
        }
        written[first + i] = 1;
    }
    // The callback runs with both locks still held and gets the clipped count, not the one the
    // caller passed.
    if (load32(cm->file, cmf::kHardware)) {
        if (use_device) {
            dgai_load_device(cm, first, count, red, green, blue);
        } else if (callback) {
            callback(cm, first, count, red, green, blue);
        }
    }
    // Counted last: a reader that sees the new value with acquire ordering also sees the range and
    // entries stored before it.
    uint32_t now = __atomic_add_fetch(cm->change_counter, 1u, __ATOMIC_ACQ_REL);
    cm->last_change = static_cast<int32_t>(now);
}

}  // namespace
}  // namespace glanthe

extern "C" {

DgaColormap dga_cm_grab(int deviceFd, int token) {
    using namespace glanthe;
    GlobalLock hold;
    // A token already grabbed returns the same record with one more reference; deviceFd is then
    // ignored.
    for (dga_cm_record* cm = grabbed_list; cm; cm = cm->next) {
        if (cm->token == token) {
            cm->refs++;
            return cm;
        }
    }
    auto* cm = new (std::nothrow) dga_cm_record{};
    if (!cm) return nullptr;
    cm->reserved_fd = cm->device_fd = cm->lock_fd = -1;
    cm->extra_fd[0] = cm->extra_fd[1] = -1;
    cm->refs = 1;
    cm->token = token;
    // The record is listed before it is complete, but the GlobalLock is held until the grab has
    // either finished or unlinked it again.
    cm->next = grabbed_list;
    grabbed_list = cm;
    if (!dgai_map_colormap_file(cm, token)) {
        cleanup_lockpages(cm, false);
        return nullptr;
    }
    if (deviceFd >= 0) {
        cm->device_fd = deviceFd;
    } else {
        char path[cmf::kDevicePathLength + 1];
        dgai_read_slot_text(cm->file, cmf::kDevicePath, cmf::kDevicePathLength, path);
        cm->device_fd = dgai_open_device(path, 0);
        cm->owns_device = true;
        if (cm->device_fd < 0) {
            cleanup_lockpages(cm, false);
            return nullptr;
        }
    }
    if (!dgai_take_lock_pages(cm) || !dgai_open_extra_devices(cm)) {
        // A descriptor the caller passed in stays open when the grab fails; one opened here is
        // closed.
        cleanup_lockpages(cm, cm->owns_device);
        return nullptr;
    }
    cm->last_change = -1;
    cm->change_counter = field32(cm->file, cmf::kCounter);
    cm->lock_depth = 0;
    cm->use_extended = 1;
    return cm;
}

void dga_cm_ungrab(DgaColormap cm, int closeDevice) {
    if (!cm) return;
    glanthe::GlobalLock hold;
    // Only the call that drops the last reference acts on closeDevice; the flag of earlier ungrabs
    // has no effect.
    if (--cm->refs > 0) return;
    glanthe::cleanup_lockpages(cm, closeDevice != 0);
}

void dga_cm_get(DgaColormap cm, int first, int count, unsigned char* red, unsigned char* green,
                unsigned char* blue) {
    using namespace glanthe;
    if (!cm || !red || !green || !blue) return;
    GlobalLock hold;
    // When the range is clipped, the tail of the caller's arrays is left untouched; when nothing
    // remains, all of it is.
    if (!cut(cm, first, count)) return;
    PageLock locked(cm->lock_depth, cm->lock_page, cm->unlock_page);
    unsigned char* dst[3] = {red, green, blue};
    for (int c = 0; c < 3; c++) {
        for (int i = 0; i < count; i++) {
            uint16_t v;
            std::memcpy(&v, channel(cm, c) + 2ull * (first + i), 2);
            dst[c][i] = static_cast<unsigned char>(v >> 8);
        }
    }
}

void dga_cm_read(DgaColormap cm, int first, int count, unsigned char* red, unsigned char* green,
                 unsigned char* blue) {
    dga_cm_get(cm, first, count, red, green, blue);
}

void dga_cm_put(DgaColormap cm, int first, int count, const unsigned char* red,
                const unsigned char* green, const unsigned char* blue) {
    glanthe::dgai_write_entries(cm, first, count, red, green, blue, nullptr, true);
}

void dga_cm_write(DgaColormap cm, int first, int count, const unsigned char* red,
                  const unsigned char* green, const unsigned char* blue,
                  DgaColormapCallback callback) {
    // With a null callback a hardware colormap is changed in the shared file only.
    glanthe::dgai_write_entries(cm, first, count, red, green, blue, callback, false);
}

int dga_cm_devdfd(DgaColormap cm) {
    return cm ? cm->device_fd : -1;
}

void* dga_cm_devinfo(DgaColormap cm) {
    if (!cm) return nullptr;
    uint32_t off = glanthe::load32(cm->file, glanthe::cmf::kDeviceInfo);
    if (off >= cm->length) return nullptr;
    // The pointer leads into the mapping, so it is valid only until the last ungrab unmaps the
    // file.
    return cm->file + off;
}

void dga_cm_set_client_infop(DgaColormap cm, void* info) {
    // The pointer belongs to the record, so all grabs of one token share it. It is not freed with
    // the record; that stays with the caller.
    if (cm) cm->client_info = info;
}
void* dga_cm_get_client_infop(DgaColormap cm) {
    return cm ? cm->client_info : nullptr;
}
}
