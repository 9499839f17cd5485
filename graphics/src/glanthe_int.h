// Internals shared by the library's sources and its unit tests: the display records, the lists of
// grabbed tokens, the full window and colormap records, and the settings tests steer.
#ifndef GLANTHE_INT_H
#define GLANTHE_INT_H

#include <X11/Xlib.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "glanthe.h"
#include "vqcommon/vq_assert.h"

// Everything not marked exported in the version script stays hidden; these helpers are used across
// the library's files and by the static form's tests.
namespace glanthe {

// ---- Display records (one per display that uses the extension) ----
struct DisplayRecord {
    int major = 0;
    int minor = 0;
    int extension = 0;  // Xlib's extension number, for the close hook
    int opcode = 0;     // the extension's major opcode
};

// The record of dpy, made (and the extension's version found) when make is set; null otherwise.
// Takes dgaGlobalMutex itself; never call it with the display locked.
DisplayRecord* dgai_display_record(Display* dpy, bool make);
// Number of display records and the table's size, for tests.
size_t dgai_display_record_count();
size_t dgai_display_table_size();

// Vendor string of the older server whose extension is accepted; empty accepts none.
void dgai_set_old_server_vendor(const char* vendor);

// Whether the display may use the extension (name rules, then address lookups).
bool dgai_is_local_display(Display* dpy);
// The same test on a name and connection, for tests (fd -1: no connection).
bool dgai_is_local_display_name(const char* name, int fd);
// The address part of the test: a loopback peer, or one whose name resolves to an address of
// this host's name.
bool dgai_is_local_peer(const sockaddr_storage& peer, socklen_t len);

// Requests 21 and 22 (the generic drawable grab's own requests).
int dgai_grab_draw_request(Display* dpy, Drawable d, int* type);
int dgai_ungrab_draw_request(Display* dpy, Drawable d);

// ---- X identifier lists ----
// Window list: 1 when the node was found or removed (free) or added (add), else 0.
int dgai_winlist_add(int token, Display* dpy, Window win);
int dgai_winlist_free(Display* dpy, Window win);
int dgai_pixlist_add(int token, Display* dpy, Pixmap pix);
int dgai_pixlist_free(Display* dpy, Pixmap pix);
// Reference count of the node of (dpy, win), or 0; for tests.
int dgai_winlist_count(Display* dpy, Window win);
int dgai_pixlist_count(Display* dpy, Pixmap pix);
size_t dgai_winlist_length();
size_t dgai_pixlist_length();
// Removes every node of the display (the close hook).
void dgai_lists_forget_display(Display* dpy);

// ---- Page access: fixed-width fields at byte offsets, never a struct laid over the file ----
inline uint32_t load32(const volatile void* base, size_t off) {
    return __atomic_load_n(
        reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(base) + off),
        __ATOMIC_ACQUIRE);
}
inline void store32(volatile void* base, size_t off, uint32_t v) {
    __atomic_store_n(reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(base) + off), v,
                     __ATOMIC_RELEASE);
}
inline uint16_t load16(const volatile void* base, size_t off) {
    return __atomic_load_n(
        reinterpret_cast<const uint16_t*>(reinterpret_cast<uintptr_t>(base) + off),
        __ATOMIC_ACQUIRE);
}
inline void store16(volatile void* base, size_t off, uint16_t v) {
    __atomic_store_n(reinterpret_cast<uint16_t*>(reinterpret_cast<uintptr_t>(base) + off), v,
                     __ATOMIC_RELEASE);
}
inline uint8_t load8(const volatile void* base, size_t off) {
    return __atomic_load_n(
        reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(base) + off),
        __ATOMIC_ACQUIRE);
}
inline void store8(volatile void* base, size_t off, uint8_t v) {
    __atomic_store_n(reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) + off), v,
                     __ATOMIC_RELEASE);
}
inline volatile uint32_t* field32(void* base, size_t off) {
    return reinterpret_cast<volatile uint32_t*>(static_cast<uint8_t*>(base) + off);
}

// A text of the server's at off within a slot of len bytes; "" when the slot holds no NUL.
// Copies into out (len + 1 bytes).
void dgai_read_slot_text(const void* base, size_t off, size_t len, char* out);

// Opens a file the server published: read-write, no symbolic link, close-on-exec, a regular file
// owned by root or the effective user, of at least min_size bytes. The descriptor, or -1.
int dgai_open_shared_file(const char* path, uint64_t min_size);
// Opens a device as named, read-write and close-on-exec. A regular file standing in for the device
// must reach past min_size bytes. The descriptor, or -1.
int dgai_open_device(const char* path, uint64_t min_size);
// Whether the open device's backing file (if a regular file) covers min_size bytes.
bool dgai_device_covers(int fd, uint64_t min_size);

// The display number of a display name: after the ':' of a name that starts with one, else after
// the first ':' (so "host:3.0" gives 3).
bool dgai_display_number(const char* name, unsigned* number);
// Longest directory the server may name for its per-display files.
constexpr size_t kMaxServerDirectory = 237;
// Room for such a file name, with its NUL.
constexpr size_t kServerFileNameSize = 256;
// "<dir>/<stem><display number in hex>.<id in 8 hex digits>", with "/tmp" for an empty dir; false
// when the display name has no number, dir is too long or the name does not fit in len bytes.
bool dgai_display_file_name(const char* display_name, const char* dir, const char* stem,
                            uint32_t id, char* out, size_t len);

// The system's page size.
uint64_t dgai_system_page_size();

// Maps the two 8 KB lock pages of a device at offset; false (nothing mapped) on failure.
bool dgai_map_lock_pages(int fd, uint64_t offset, volatile int** lock, volatile int** unlock);
void dgai_unmap_lock_pages(volatile int* lock, volatile int* unlock);

// Takes and releases a lock through the two pages, nesting by depth (pages may be null).
inline void dgai_take_lock(int& depth, volatile int* lock) {
    if (depth++ == 0 && lock) *lock = 1;
}
inline void dgai_drop_lock(int& depth, volatile int* unlock) {
    VQ_ASSERT(depth > 0);
    if (--depth == 0 && unlock) *unlock = 0;
}

// Holds a lock through its two pages for a scope (dgai_take_lock, then dgai_drop_lock when it
// goes).
class PageLock {
  public:
    PageLock(int& depth, volatile int* lock, volatile int* unlock)
        : depth_(depth), unlock_(unlock) {
        dgai_take_lock(depth_, lock);
    }
    ~PageLock() { dgai_drop_lock(depth_, unlock_); }
    PageLock(const PageLock&) = delete;
    PageLock& operator=(const PageLock&) = delete;

  private:
    int& depth_;
    volatile int* unlock_;
};

// Number of grabbed window tokens (dga_wlist nodes), for tests.
size_t dgai_window_count();

// Whether the window-lock device was opened, for tests.
bool dgai_winlock_device_open();

// What a record is (DgaRecordHead's kind, published as 0 and 1).
enum RecordKind : int { kWindowRecord = 0, kPixmapRecord = 1 };

// Holds a mutex for a scope; none when given null (a lock taken only under threads).
class MutexLock {
  public:
    explicit MutexLock(pthread_mutex_t* mutex) : mutex_(mutex) {
        if (mutex_) pthread_mutex_lock(mutex_);
    }
    ~MutexLock() {
        if (mutex_) pthread_mutex_unlock(mutex_);
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

  private:
    pthread_mutex_t* mutex_;
};

// Holds dgaGlobalMutex for a scope.
class GlobalLock : public MutexLock {
  public:
    GlobalLock() : MutexLock(&dgaGlobalMutex) {}
};

}  // namespace glanthe

#endif
