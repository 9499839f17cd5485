// Window grab and ungrab: the page the server publishes for a token ("/tmp/wg%08x"), the lock pages
// of its device, the cursor page, and the list of grabbed tokens whose records share all of them.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "glanthe_int.h"
#include "win_record.h"

static_assert(offsetof(DgaRecordHead, kind) == 0, "record layout");
static_assert(offsetof(DgaRecordHead, last_change) == 4, "record layout");
static_assert(offsetof(DgaRecordHead, change_counter) == 8, "record layout");
static_assert(offsetof(DgaRecordHead, lock_depth) == 16, "record layout");
static_assert(offsetof(DgaRecordHead, lock_page) == 24, "record layout");
static_assert(offsetof(DgaRecordHead, unlock_page) == 32, "record layout");
static_assert(offsetof(DgaRecordHead, mutex) == 40, "record layout");
static_assert(offsetof(DgaRecordHead, unlock) == 48, "record layout");
static_assert(offsetof(DgaRecordHead, update) == 56, "record layout");

namespace glanthe {
namespace {

WinNode* dga_wlist = nullptr;

WinNode* dgai_find_node(int token) {
    for (WinNode* n = dga_wlist; n; n = n->next)
        if (n->token == token) return n;
    return nullptr;
}

template <typename F>
void dgai_each_record(F f) {
    for (WinNode* n = dga_wlist; n; n = n->next) {
        for (WinRecord* r = n->plain; r; r = r->next) f(r);
        for (WinRecord* r = n->drawable; r; r = r->next) f(r);
    }
}

// A grabbed window with a cursor page whose page names the same device: its lock pages and cursor
// page serve every window of that device.
WinRecord* check_other_curg_windows(const char* device) {
    WinRecord* found = nullptr;
    dgai_each_record([&](WinRecord* r) {
        if (!found && r->cursor_page && std::strcmp(r->device_path, device) == 0) found = r;
    });
    return found;
}

bool shares(const WinRecord* self, bool (*same)(const WinRecord*, const WinRecord*)) {
    bool yes = false;
    dgai_each_record([&](WinRecord* r) {
        if (r != self && same(r, self)) yes = true;
    });
    return yes;
}

bool dgai_same_cursor(const WinRecord* a, const WinRecord* b) {
    return a->cursor_page == b->cursor_page;
}
bool dgai_same_lock(const WinRecord* a, const WinRecord* b) {
    return a->head.lock_page == b->head.lock_page;
}

void dgai_release_cursor_page(WinRecord* r) {
    if (!r->cursor_page) return;
    if (!shares(r, dgai_same_cursor)) {
        munmap(r->cursor_page, curg::kLength);
        if (r->cursor_fd >= 0) close(r->cursor_fd);
    }
    r->cursor_page = nullptr;
    r->cursor_fd = -1;
    r->cursor_counter = &r->last_cursor;
}

void dgai_release_lock_pages(WinRecord* r) {
    if (!r->head.lock_page || shares(r, dgai_same_lock)) return;
    if (r->lock_type == 1) {
        _dga_winlockdt(const_cast<int*>(r->head.lock_page), const_cast<int*>(r->head.unlock_page));
    } else {
        dgai_unmap_lock_pages(r->head.lock_page, r->head.unlock_page);
    }
    r->head.lock_page = r->head.unlock_page = nullptr;
}

// Frees the record with its page, device and ancillary records (the token's last record).
void safe_free_clientp(WinRecord* r, bool close_device) {
    dgai_release_lock_pages(r);
    if (close_device && r->device_fd >= 0) close(r->device_fd);
    dgai_ancillary_release(r);
    if (r->page) munmap(r->page, wx::kMapLength);
    delete[] r->ancillary;
    delete r;
}

void dgai_window_page_path(int token, char* path, size_t len) {
    std::snprintf(path, len, "/tmp/wg%08x", static_cast<unsigned>(token));
}

bool dgai_map_cursor_page(WinRecord* r) {
    char path[32];
    std::snprintf(path, sizeof path, "/tmp/curg%08x", load32(r->page, wx::kCursorId));
    int fd = dgai_open_shared_file(path, curg::kLength);
    if (fd < 0) return false;
    void* m = mmap(nullptr, curg::kLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        close(fd);
        return false;
    }
    if (load32(m, curg::kMagicOffset) != curg::kMagic) {
        munmap(m, curg::kLength);
        close(fd);
        return false;
    }
    r->cursor_page = static_cast<uint8_t*>(m);
    r->cursor_fd = fd;
    return true;
}

bool dgai_take_lock_pages(WinRecord* r, uint32_t version) {
    uint32_t type = version >= 2 ? load32(r->page, wx::kLockType) : 0;
    uint64_t offset = load32(r->page, wx::kLockOffset);
    r->lock_type = type;
    if (type == 0) {
        return dgai_map_lock_pages(r->device_fd, offset, &r->head.lock_page, &r->head.unlock_page);
    }
    if (type == 1) {
        int *lock = nullptr, *unlock = nullptr;
        if (_dga_winlockat(static_cast<unsigned long>(offset), &lock, &unlock) != 0) return false;
        r->head.lock_page = lock;
        r->head.unlock_page = unlock;
    }
    return true;  // another type leaves the record without lock pages
}

// A grab of a token that is not grabbed yet. Everything made is released again on failure.
WinRecord* dgai_grab_new(int device_fd, int token) {
    auto* r = new (std::nothrow) WinRecord{};
    auto* node = new (std::nothrow) WinNode{};
    AncillaryBuffer* ancillary = new (std::nothrow) AncillaryBuffer[5]{};
    if (!r || !node || !ancillary) {
        delete r;
        delete node;
        delete[] ancillary;
        return nullptr;
    }
    for (int k = 0; k < abuf::kKinds; k++) ancillary[k].kind = k;
    r->ancillary = ancillary;
    r->device_fd = -1;
    r->cursor_fd = -1;
    r->token = token;
    bool owns_device = false;
    char path[32];
    dgai_window_page_path(token, path, sizeof path);
    int fd = dgai_open_shared_file(path, wx::kFixedLength);
    bool ok = fd >= 0;
    if (ok) {
        void* m = mmap(nullptr, wx::kMapLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ok = m != MAP_FAILED;
        if (ok) r->page = static_cast<uint8_t*>(m);
        close(fd);
    }
    ok = ok && load32(r->page, wx::kSizeCheck) == wx::kSizeCheckValue;
    uint32_t version = ok ? load32(r->page, wx::kVersion) : 0;
    if (ok) {
        dgai_read_slot_text(r->page, wx::kDevicePath, wx::kDevicePathLength, r->device_path);
        if (device_fd >= 0) {
            r->device_fd = device_fd;
        } else {
            r->device_fd = dgai_open_device(r->device_path, 0);
            owns_device = true;
            ok = r->device_fd >= 0;
        }
    }
    bool has_cursor = ok && version >= 2 && load32(r->page, wx::kCursorPresent) != 0;
    WinRecord* other = has_cursor ? check_other_curg_windows(r->device_path) : nullptr;
    if (ok && other) {
        r->head.lock_page = other->head.lock_page;
        r->head.unlock_page = other->head.unlock_page;
        r->lock_type = other->lock_type;
        r->cursor_page = other->cursor_page;
        r->cursor_fd = other->cursor_fd;
    } else if (ok) {
        ok = dgai_take_lock_pages(r, version) && (!has_cursor || dgai_map_cursor_page(r));
    }
    if (!ok) {
        if (!other) {
            if (r->cursor_page) {
                munmap(r->cursor_page, curg::kLength);
                close(r->cursor_fd);
            }
            r->cursor_page = nullptr;
            dgai_release_lock_pages(r);
        }
        r->head.lock_page = r->head.unlock_page = nullptr;
        safe_free_clientp(r, owns_device);
        delete node;
        return nullptr;
    }
    r->head.kind = glanthe::kWindowRecord;
    r->clip_counter = field32(r->page, wx::kClipCounter);
    r->last_clip = *r->clip_counter - 1;
    r->head.update = dgai_win_plain_update;
    r->head.unlock = dgai_win_unlock;
    if (version != 0) r->clip = dgai_inpage_clip(r);
    r->head.change_counter = version >= 2 ? field32(r->page, wx::kWindowCounter) : r->clip_counter;
    // The first lock brings the record up to date with the page.
    r->head.last_change = *r->head.change_counter - 1;
    if (r->cursor_page) {
        r->cursor_counter = field32(r->cursor_page, curg::kCounter);
        r->last_cursor = *r->cursor_counter - 1;
    }
    dgai_set_counters(r);
    node->token = token;
    node->plain = r;
    // Recursive: a drawable update takes it again inside the client's lock of the same record.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&node->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    node->next = dga_wlist;
    dga_wlist = node;
    r->node = node;
    r->head.mutex = &node->mutex;
    return r;
}

// A copy of a record of the token: it shares the page, lock pages, cursor page, device and
// ancillary records, and nothing the record holds for itself.
WinRecord* dgai_copy_record(const WinRecord* from) {
    auto* r = new (std::nothrow) WinRecord(*from);
    if (!r) return nullptr;
    r->head.lock_depth = 0;
    r->head.update = dgai_win_plain_update;
    r->is_copy = 1;
    r->client_info = nullptr;
    r->mbset = nullptr;
    r->drawable = DrawableState{};
    r->display = nullptr;
    r->window = 0;
    r->multibuffered = 0;
    r->db = DoubleBufferState{};
    r->rtn = RetainedState{};
    dgai_set_counters(r);
    return r;
}

// Another plain record of a token already grabbed.
WinRecord* dgai_grab_copy(WinNode* node) {
    WinRecord* r = dgai_copy_record(node->plain ? node->plain : node->drawable);
    if (!r) return nullptr;
    r->next = node->plain;
    node->plain = r;
    return r;
}

// Makes a record a drawable record of the display; its set is built when the page has one (a set
// that cannot be built leaves the record without one).
void dgai_make_drawable(WinRecord* r, Display* dpy) {
    r->display = dpy;
    dgai_init_drawable_state(r);
    if (dpy) dgai_win_initMbufset(&r->head);
    // The first lock runs the update, which reports the first visit of the window.
    r->head.last_change = *r->head.change_counter - 1;
}

// A drawable grab of a token already grabbed. The token's first drawable grab checks the page's
// size word, which a plain grab of an older server may not have set.
WinRecord* dgai_grab_drawable_copy(WinNode* node, Display* dpy) {
    const WinRecord* from = node->drawable ? node->drawable : node->plain;
    if (!node->drawable) {
        uint32_t size = load32(from->page, wx::kSizeCheck);
        if (size != wx::kSizeCheckValue) {
            std::fprintf(stderr,
                         "wx_grab: mismatch on shared WXINFO size info page is %d sizeof is %d \n",
                         static_cast<int>(size), static_cast<int>(wx::kSizeCheckValue));
            return nullptr;
        }
    }
    WinRecord* r = dgai_copy_record(from);
    if (!r) return nullptr;
    if (node->drawable && from->mbset) {
        r->display = dpy;
        dgai_init_drawable_state(r);
        dgai_mbufset_incref(reinterpret_cast<DgaMbufset>(from->mbset));
        r->mbset = from->mbset;
        r->drawable.generation_last = from->drawable.generation_last;
        r->head.last_change = *r->head.change_counter - 1;
    } else {
        dgai_make_drawable(r, dpy);
    }
    r->next = node->drawable;
    node->drawable = r;
    // Records of one token in several threads' hands: updates take the token's mutex from now on.
    __atomic_store_n(&dgaMTOn, 1, __ATOMIC_RELEASE);
    return r;
}

bool dgai_unlink_record(WinRecord*& head, WinRecord* r) {
    for (WinRecord** p = &head; *p; p = &(*p)->next) {
        if (*p == r) {
            *p = r->next;
            r->next = nullptr;
            return true;
        }
    }
    return false;
}

}  // namespace

void dgai_set_counters(WinRecord* r) {
    r->buffer_part = &r->buffer_last[1];
    if (!r->cursor_page) r->cursor_counter = &r->last_cursor;
    if (!r->rtn.header) {
        r->rtn.change_counter = &r->rtn.last_change;
        r->rtn.cache_counter = &r->rtn.last_cache;
    }
}

WinNode* dgai_window_list() {
    return dga_wlist;
}

size_t dgai_window_count() {
    GlobalLock hold;
    size_t n = 0;
    for (WinNode* node = dga_wlist; node; node = node->next) n++;
    return n;
}

}  // namespace glanthe

extern "C" {

DgaWindow dgai_win_grab_common(Display* dpy, int deviceFd, int token, int asDrawable) {
    using namespace glanthe;
    (void)dpy;
    GlobalLock hold;
    WinNode* node = dgai_find_node(token);
    if (!asDrawable) {
        WinRecord* r = node ? dgai_grab_copy(node) : dgai_grab_new(deviceFd, token);
        return r ? &r->head : nullptr;
    }
    if (node) {
        WinRecord* r = dgai_grab_drawable_copy(node, dpy);
        return r ? &r->head : nullptr;
    }
    WinRecord* r = dgai_grab_new(deviceFd, token);
    if (!r) return nullptr;
    // The new token's record goes to the drawable list.
    r->node->plain = nullptr;
    r->node->drawable = r;
    dgai_make_drawable(r, dpy);
    return &r->head;
}

void dgai_win_ungrab_common(DgaWindow win, int closeDevice, int asDrawable) {
    using namespace glanthe;
    if (!win) return;
    GlobalLock hold;
    WinRecord* r = dgai_win_record(win);
    WinNode* node = dgai_find_node(r->token);
    if (!node) return;
    bool found =
        asDrawable ? (dgai_unlink_record(node->drawable, r) || dgai_unlink_record(node->plain, r))
                   : (dgai_unlink_record(node->plain, r) || dgai_unlink_record(node->drawable, r));
    if (!found) return;  // a record in no list is left alone
    if (!node->plain) {
        if (r->rtn.flags & rtn::kGrabbed) dgai_rtn_ungrab_common(win, asDrawable);
        if (r->db.grabbed) dgai_db_release(r);
    }
    // What this record alone still maps goes with it, whether or not other records remain.
    dgai_release_own_mappings(r);
    if (r->mbset) dgai_mbufset_decref(reinterpret_cast<DgaMbufset>(r->mbset));
    r->mbset = nullptr;
    bool others = node->plain || node->drawable;
    if (others) {
        // Shared parts stay with the token's other records.
        dgai_ancillary_hand_over(r, node->plain ? node->plain : node->drawable);
        delete r;
        return;
    }
    dgai_release_cursor_page(r);
    safe_free_clientp(r, closeDevice != 0 || asDrawable != 0);
    for (WinNode** p = &dga_wlist; *p; p = &(*p)->next) {
        if (*p == node) {
            *p = node->next;
            break;
        }
    }
    pthread_mutex_destroy(&node->mutex);
    delete node;
}

DgaWindow dga_win_grab(int deviceFd, int token) {
    return dgai_win_grab_common(nullptr, deviceFd, token, 0);
}

void dga_win_ungrab(DgaWindow win, int closeDevice) {
    dgai_win_ungrab_common(win, closeDevice, 0);
}

int dgai_win_check_multiple_grab(DgaWindow win, int asDrawable) {
    using namespace glanthe;
    if (!win) return 0;
    GlobalLock hold;
    WinRecord* r = dgai_win_record(win);
    WinNode* node = dgai_find_node(r->token);
    if (!node) return 0;
    for (WinRecord* o = asDrawable ? node->drawable : node->plain; o; o = o->next)
        if (o != r) return 1;
    return 0;
}
}
