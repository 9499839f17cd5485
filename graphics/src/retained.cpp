// Retained windows: the server keeps a window's off-screen contents in a file of its own, a header
// page followed by the pixel area. The client maps both, takes the file's name away at once (the
// file then lives as long as the descriptors and mappings on it), follows the server's remap
// requests during the window update and answers inquiries on the retained pixels.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "glanthe_int.h"
#include "win_record.h"

namespace glanthe {

// Retained file header: byte offsets.
namespace rtnf {
constexpr uint32_t kMagic = 0x52544E44;
constexpr size_t kMagicOffset = 0;
constexpr size_t kMustBeZero = 4;
constexpr size_t kRemap = 5;
constexpr size_t kDeviceType = 6;
constexpr size_t kCached = 7;
constexpr size_t kCacheCounter = 8;
constexpr size_t kChangeCounter = 12;
constexpr size_t kPixelOffset = 20;
constexpr size_t kDeviceInfo = 24;
constexpr size_t kWidth = 28, kHeight = 30;
constexpr size_t kLineBytes = 32;
constexpr size_t kPixelLength = 40;
constexpr size_t kDeviceName = 304;
constexpr size_t kBitsPerPixel = 356;
}  // namespace rtnf

namespace {

void dgai_point_at_self(WinRecord* r) {
    r->rtn.change_counter = &r->rtn.last_change;
    r->rtn.cache_counter = &r->rtn.last_cache;
}

bool mapped(const WinRecord* r) {
    return (r->rtn.flags & rtn::kMapped) != 0;
}

// Opens the retained file as any server file is opened; its name is removed while it still names
// the file opened (the server's name for a file this client now holds). The descriptor and the
// file's length, or -1.
int dgai_open_retained(const char* path, uint64_t* length) {
    int fd = dgai_open_shared_file(path, 0);
    if (fd < 0) return -1;
    struct stat opened, named;
    if (fstat(fd, &opened) != 0) {
        close(fd);
        return -1;
    }
    if (lstat(path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        unlink(path);
    *length = static_cast<uint64_t>(opened.st_size);
    if (*length < dgai_system_page_size()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Maps the header page and the pixel area; false with nothing left open or mapped.
bool dgai_map_file(WinRecord* r, int fd, uint64_t length) {
    uint64_t page = dgai_system_page_size();
    void* h = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (h == MAP_FAILED) return false;
    auto* header = static_cast<uint8_t*>(h);
    uint64_t offset = load32(header, rtnf::kPixelOffset);
    uint64_t bytes = load32(header, rtnf::kPixelLength);
    // The pixel area must lie within the file: touching a mapping past its end raises SIGBUS.
    bool ok = load32(header, rtnf::kMagicOffset) == rtnf::kMagic &&
              load8(header, rtnf::kMustBeZero) == 0 && bytes > 0 && offset % page == 0 &&
              offset + bytes <= length;
    void* p = ok ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                        static_cast<off_t>(offset))
                 : MAP_FAILED;
    if (p == MAP_FAILED) {
        munmap(h, page);
        return false;
    }
    r->rtn.fd = fd;
    r->rtn.length = bytes;
    r->rtn.header = header;
    r->rtn.pixels = static_cast<uint8_t*>(p);
    r->rtn.last_change = 0;
    r->rtn.change_counter = field32(header, rtnf::kChangeCounter);
    r->rtn.last_cache = 0;
    r->rtn.cache_counter = field32(header, rtnf::kCacheCounter);
    r->rtn.flags |= rtn::kMapped;
    return true;
}

}  // namespace

bool dgai_rtn_needs_update(const WinRecord* r) {
    bool pending = (r->rtn.flags & rtn::kGrabbed) && !mapped(r);
    return pending || load32(r->rtn.change_counter, 0) != r->rtn.last_change;
}

void dgai_win_rtn_update(WinRecord* r) {
    DgaWindow win = &r->head;
    for (int pass = 0; pass < kMaxPasses; pass++) {
        if (mapped(r) ? load8(r->rtn.header, rtnf::kRemap) == 0
                      : load32(r->page, wx::kRetainedPresent) == 0)
            return;
        // The server needs the window lock to finish what it prepares; it is given back meanwhile.
        if (r->head.unlock_page) *r->head.unlock_page = 0;
        if (mapped(r)) _dga_rtn_unmap(win);
        bool ok = _dga_rtn_map(win) == -1;
        if (r->head.lock_page) *r->head.lock_page = 1;
        if (!ok) return;
    }
}

void dgai_release_own_mappings(WinRecord* r) {
    if (mapped(r)) _dga_rtn_unmap(&r->head);
    r->rtn.flags = 0;
    dgai_db_release(r);
}

}  // namespace glanthe

using glanthe::dgai_win_record;
using glanthe::WinRecord;
namespace rtn = glanthe::rtn;
namespace rtnf = glanthe::rtnf;

extern "C" {

int _dga_rtn_map(DgaWindow win) {
    using namespace glanthe;
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (mapped(r)) return -1;
    Display* dpy = nullptr;
    Window window = 0;
    if (!_dga_is_X_window(r->token, &dpy, &window)) return 0;
    char dir[DGA_RETAINED_PATH_SIZE];
    if (!XDgaGetRetainedPath(dpy, window, dir)) return 0;
    char path[kServerFileNameSize];
    if (!dgai_display_file_name(DisplayString(dpy), dir, "shrtndm", static_cast<uint32_t>(window),
                                path, sizeof path))
        return 0;
    uint64_t length = 0;
    int fd = dgai_open_retained(path, &length);
    if (fd < 0) return 0;
    if (!dgai_map_file(r, fd, length)) {
        close(fd);
        return 0;
    }
    return -1;
}

int _dga_rtn_unmap(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (!glanthe::mapped(r)) return 0;
    bool ok = munmap(r->rtn.pixels, r->rtn.length) == 0;
    ok = munmap(r->rtn.header, glanthe::dgai_system_page_size()) == 0 && ok;
    close(r->rtn.fd);
    r->rtn.fd = -1;
    r->rtn.header = r->rtn.pixels = nullptr;
    r->rtn.length = 0;
    glanthe::dgai_point_at_self(r);
    r->rtn.flags = (r->rtn.flags & ~rtn::kMapped) | rtn::kUnmapped;
    return ok ? -1 : 0;
}

int dga_rtn_grab(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (r->rtn.flags & rtn::kGrabbed) return -1;
    Display* dpy = nullptr;
    Window window = 0;
    if (!_dga_is_X_window(r->token, &dpy, &window)) return 0;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes) || attributes.backing_store == NotUseful)
        return 0;
    if (!XDgaGrabRetainedWindow(dpy, window)) return 0;
    if (_dga_rtn_map(win) == -1) {
        r->rtn.flags |= rtn::kGrabbed;
        return -1;
    }
    XDgaUnGrabRetainedWindow(dpy, window);
    return 0;
}

int dga_rtn_ungrab(DgaWindow win) {
    return dgai_rtn_ungrab_common(win, 0);
}

int dgai_rtn_ungrab_common(DgaWindow win, int asDrawable) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (!(r->rtn.flags & rtn::kGrabbed)) return 0;
    bool ok = !glanthe::mapped(r) || _dga_rtn_unmap(win) == -1;
    // The server's grab stays while another record of the token in the same list holds it.
    if (!dgai_win_check_multiple_grab(win, asDrawable)) {
        Display* dpy = nullptr;
        Window window = 0;
        bool sent =
            _dga_is_X_window(r->token, &dpy, &window) && XDgaUnGrabRetainedWindow(dpy, window) != 0;
        ok = ok && sent;
    }
    r->rtn.flags = 0;
    return ok ? -1 : 0;
}

int dga_rtn_active(DgaWindow win) {
    return win && glanthe::mapped(dgai_win_record(win)) ? -1 : 0;
}

int dga_rtn_cached(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (!glanthe::mapped(r) || glanthe::load8(r->rtn.header, rtnf::kCached) == 0) return 0;
    uint32_t now = glanthe::load32(r->rtn.cache_counter, 0);
    if (now == r->rtn.last_cache) return 1;
    r->rtn.last_cache = now;
    return 2;
}

int dga_win_rtnchg(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    if (!(r->rtn.flags & rtn::kGrabbed) || glanthe::mapped(r)) {
        uint32_t now = glanthe::load32(r->rtn.change_counter, 0);
        if (now == r->rtn.last_change) return 0;
        r->rtn.last_change = now;
        return 1;
    }
    if (r->rtn.flags & rtn::kUnmapped) {
        r->rtn.flags &= ~rtn::kUnmapped;
        return 1;
    }
    return 0;
}

void* dga_rtn_devinfo(DgaWindow win) {
    if (!win) return nullptr;
    WinRecord* r = dgai_win_record(win);
    if (!glanthe::mapped(r)) return nullptr;
    uint32_t off = glanthe::load32(r->rtn.header, rtnf::kDeviceInfo);
    return off < glanthe::dgai_system_page_size() ? r->rtn.header + off : nullptr;
}

void* dga_rtn_devinfop(DgaWindow win) {
    return dga_rtn_devinfo(win);
}

int dga_rtn_devtype(DgaWindow win, char* type, char** name) {
    WinRecord* r = win ? dgai_win_record(win) : nullptr;
    bool ok = r && glanthe::mapped(r);
    if (ok)
        glanthe::dgai_read_slot_text(r->rtn.header, rtnf::kDeviceName, rtn::kDeviceNameLength,
                                     r->rtn.device_name);
    if (type) *type = ok ? static_cast<char>(glanthe::load8(r->rtn.header, rtnf::kDeviceType)) : 0;
    if (name) *name = ok ? r->rtn.device_name : nullptr;
    return ok ? 1 : 0;
}

int dga_rtn_dimensions(DgaWindow win, short* width, short* height, int* lineBytes) {
    WinRecord* r = win ? dgai_win_record(win) : nullptr;
    bool ok = r && glanthe::mapped(r);
    if (width) *width = ok ? static_cast<short>(glanthe::load16(r->rtn.header, rtnf::kWidth)) : 0;
    if (height)
        *height = ok ? static_cast<short>(glanthe::load16(r->rtn.header, rtnf::kHeight)) : 0;
    if (lineBytes)
        *lineBytes = ok ? static_cast<int>(glanthe::load32(r->rtn.header, rtnf::kLineBytes)) : 0;
    return ok ? 1 : 0;
}

int dga_rtn_bitsperpixel(DgaWindow win) {
    WinRecord* r = win ? dgai_win_record(win) : nullptr;
    return r && glanthe::mapped(r) ? glanthe::load8(r->rtn.header, rtnf::kBitsPerPixel) : 0;
}

void* dga_rtn_pixels(DgaWindow win) {
    return win ? dgai_win_record(win)->rtn.pixels : nullptr;
}
}
