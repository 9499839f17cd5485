// Shared pixmaps: the server keeps pixmaps in 4 MB shared files, several to a file. A grab maps
// the pixmap's file once per process (a directory of up to 64 files), finds the pixmap's header in
// it and shares one pair of window-lock pages among all grabbed pixmaps.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <optional>

#include "glanthe_int.h"
#include "pix_record.h"
#include "win_record.h"

namespace glanthe {
namespace {

struct ShpxEntry {
    int token;
    uint8_t* mapping;
    int fd;
    uint32_t word8;
    int refs;  // 0: the entry is free
};

struct PlistNode {
    int token;
    int count;
    PixRecord* rec;
    PlistNode* next;
};

// Changed only under dgaGlobalMutex.
ShpxEntry shpx_client_directory[shpx::kDirectorySize];
int Dga_shpx_client_count = 0;
PlistNode* dga_plist = nullptr;
// The directory of the shared-pixmap files, asked for whenever no pixmap is grabbed.
char g_directory[DGA_RETAINED_PATH_SIZE];

// A reference to the token's file, mapping it on first use; null when it cannot be mapped or all
// entries are in use.
ShpxEntry* dgai_directory_ref(int token, Display* dpy) {
    for (ShpxEntry& e : shpx_client_directory) {
        if (e.refs > 0 && e.token == token) {
            e.refs++;
            return &e;
        }
    }
    if (Dga_shpx_client_count >= shpx::kDirectorySize) return nullptr;
    ShpxEntry* free_entry = nullptr;
    for (ShpxEntry& e : shpx_client_directory) {
        if (e.refs == 0) {
            free_entry = &e;
            break;
        }
    }
    if (!free_entry) return nullptr;
    char path[kServerFileNameSize];
    if (!dgai_display_file_name(DisplayString(dpy), g_directory, "shpxm",
                                static_cast<uint32_t>(token), path, sizeof path))
        return nullptr;
    int fd = dgai_open_shared_file(path, shpx::kMapLength);
    if (fd < 0) return nullptr;
    void* m = mmap(nullptr, shpx::kMapLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* mapping = static_cast<uint8_t*>(m);
    *free_entry = ShpxEntry{token, mapping, fd, load32(mapping, shpx::kWord8), 1};
    Dga_shpx_client_count++;
    return free_entry;
}

void dgai_directory_unref(ShpxEntry* e) {
    if (--e->refs > 0) return;
    munmap(e->mapping, shpx::kMapLength);
    close(e->fd);
    *e = ShpxEntry{};
    Dga_shpx_client_count--;
}

ShpxEntry* dgai_entry_of(int token) {
    for (ShpxEntry& e : shpx_client_directory)
        if (e.refs > 0 && e.token == token) return &e;
    return nullptr;
}

// The header of the pixmap in the file, when its entry, header, pixels and device information lie
// inside the mapping and the header is usable; null otherwise. Sets the entry number.
uint8_t* dgai_find_pixmap(uint8_t* file, Pixmap pix, int* entry) {
    for (int k = shpx::kFirstEntry; k <= shpx::kLastEntry; k++) {
        size_t at = shpx::kEntryLength * static_cast<size_t>(k);
        if (load32(file, at) != static_cast<uint32_t>(pix)) continue;
        uint64_t off = load32(file, at + 4);
        // Header words are read in place as aligned words, so the header must be aligned.
        if (off % 4 != 0 || off + pxmp::kPixels > shpx::kMapLength) return nullptr;
        uint8_t* h = file + off;
        if (load32(h, pxmp::kMagicOffset) != pxmp::kMagic || load8(h, pxmp::kMustBeZero) != 0 ||
            load8(h, pxmp::kZombie) != 0)
            return nullptr;
        int16_t height = static_cast<int16_t>(load16(h, pxmp::kHeight));
        uint64_t extent = static_cast<uint64_t>(load32(h, pxmp::kLineBytes)) *
                          static_cast<uint64_t>(height > 0 ? height : 0);
        if (off + pxmp::kPixels + extent > shpx::kMapLength) return nullptr;
        if (off + load32(h, pxmp::kDeviceInfo) >= shpx::kMapLength) return nullptr;
        *entry = k;
        return h;
    }
    return nullptr;
}

void dgai_fill_record(PixRecord* p, ShpxEntry* e, uint8_t* h, int entry, int token, Display* dpy,
                      Pixmap pix) {
    p->head.kind = glanthe::kPixmapRecord;
    p->head.change_counter = field32(h, pxmp::kChangeCounter);
    p->head.last_change = load32(h, pxmp::kChangeCounter);
    p->head.mutex = &dgaGlobalPixmapMutex;
    p->head.unlock = dgai_win_unlock;
    p->head.update = dgai_pix_update;
    p->header = h;
    p->word16_field = field32(e->mapping, shpx::kWord16);
    p->word16 = load32(e->mapping, shpx::kWord16);
    p->devinfo_counter = field32(h, pxmp::kDevInfoCounter);
    p->last_devinfo = load32(h, pxmp::kDevInfoCounter);
    p->cache_counter = field32(h, pxmp::kCacheCounter);
    p->last_cache = load32(h, pxmp::kCacheCounter);
    p->held = h + pxmp::kHeld;
    p->last_held = load8(h, pxmp::kHeld);
    p->entry = entry;
    p->file = e->mapping;
    p->token = token;
    p->size_word = load32(h, pxmp::kSize);
    p->pixels = h + pxmp::kPixels;
    p->depth = load8(h, pxmp::kDepth);
    p->linebytes = static_cast<int32_t>(load32(h, pxmp::kLineBytes));
    p->device_fd = 0;
    p->clip_changed = 1;
    p->display = dpy;
    p->pixmap = pix;
    p->mt_seen = p->head.last_change;
    dgai_read_slot_text(h, pxmp::kDeviceName, pxmp::kDeviceNameLength, p->device_name);
}

}  // namespace

int dgai_pix_update(DgaRecordHead* head, short /*index*/) {
    PixRecord* p = dgai_pix_record(head);
    bool threaded = __atomic_load_n(&dgaMTOn, __ATOMIC_ACQUIRE) && head->mutex;
    // Under threads the update runs holding the token's mutex and then the pixmap's lock, given up
    // in the opposite order on the way out.
    MutexLock token(threaded ? head->mutex : nullptr);
    std::optional<PageLock> pixmap;
    if (threaded) {
        pixmap.emplace(head->lock_depth, head->lock_page, head->unlock_page);
        if (load32(head->change_counter, 0) == p->mt_seen) return 0;
    }
    uint32_t now = load32(head->change_counter, 0);
    p->flags = 0;
    if (load8(p->header, pxmp::kZombie)) p->flags |= chg::kZombie;
    uint32_t devinfo = load32(p->devinfo_counter, 0);
    if (devinfo != p->last_devinfo) {
        p->flags |= chg::kDevInfo;
        p->last_devinfo = devinfo;
    }
    uint32_t cache = load32(p->cache_counter, 0);
    if (cache != p->last_cache) {
        p->flags |= chg::kSite | chg::kCache;
        p->site_reason = kCacheChanged;
        p->last_cache = cache;
        p->last_held = *p->held;
    }
    if (p->site_notify && (p->flags & chg::kSite)) {
        p->site_notify(head, -1, p->site_data, p->site_reason);
        p->flags &= ~chg::kSite;
        p->site_reason = 0;
    }
    if (threaded) {
        // Every later lock calls the update again; the count seen under the mutex decides.
        p->mt_seen = now;
        head->last_change = now - 1;
    } else {
        head->last_change = now;
    }
    return static_cast<int>(p->flags);
}

int dgai_shpx_client_count() {
    GlobalLock hold;
    return Dga_shpx_client_count;
}

size_t dgai_pixmap_count() {
    GlobalLock hold;
    size_t n = 0;
    for (PlistNode* node = dga_plist; node; node = node->next) n++;
    return n;
}

}  // namespace glanthe

extern "C" {

DgaPixmap dga_pix_grab(int token, Pixmap pix) {
    using namespace glanthe;
    GlobalLock hold;
    Display* dpy = nullptr;
    if (!_dga_is_X_pixmap(pix, &dpy)) return nullptr;
    if (!dga_plist) {
        char dir[DGA_RETAINED_PATH_SIZE];
        if (!XDgaGetRetainedPath(dpy, pix, dir)) return nullptr;
        std::memcpy(g_directory, dir, sizeof dir);
    }
    ShpxEntry* e = dgai_directory_ref(token, dpy);
    if (!e) return nullptr;
    auto* p = new (std::nothrow) PixRecord{};
    auto* node = new (std::nothrow) PlistNode{};
    int entry = 0;
    uint8_t* h = p && node ? dgai_find_pixmap(e->mapping, pix, &entry) : nullptr;
    bool ok = h != nullptr;
    if (ok) {
        dgai_fill_record(p, e, h, entry, token, dpy, pix);
        if (dga_plist) {
            p->head.lock_page = dga_plist->rec->head.lock_page;
            p->head.unlock_page = dga_plist->rec->head.unlock_page;
        } else {
            int *lock = nullptr, *unlock = nullptr;
            ok = _dga_winlockat(load32(h, pxmp::kLockOffset), &lock, &unlock) == 0;
            p->head.lock_page = lock;
            p->head.unlock_page = unlock;
        }
    }
    if (!ok) {
        dgai_directory_unref(e);
        delete p;
        delete node;
        return nullptr;
    }
    *node = PlistNode{token, 1, p, dga_plist};
    dga_plist = node;
    return &p->head;
}

void dga_pix_ungrab(DgaPixmap pix) {
    using namespace glanthe;
    if (!pix || pix->kind != glanthe::kPixmapRecord) return;
    GlobalLock hold;
    PixRecord* p = dgai_pix_record(pix);
    PlistNode** at = &dga_plist;
    while (*at && (*at)->rec != p) at = &(*at)->next;
    if (!*at) return;  // a record in no list is left alone
    PlistNode* node = *at;
    *at = node->next;
    delete node;
    if (ShpxEntry* e = dgai_entry_of(p->token)) dgai_directory_unref(e);
    if (!dga_plist && p->head.lock_page)
        _dga_winlockdt(const_cast<int*>(p->head.lock_page), const_cast<int*>(p->head.unlock_page));
    delete p;
}
}
