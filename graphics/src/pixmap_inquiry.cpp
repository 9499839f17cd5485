// What a grabbed pixmap's record tells the client: the values noted at grab, the header's live
// fields, and the pixmap half of the drawable interface, where a pixmap that no longer exists
// (zombie flag of the last update) answers as empty.
#include <cstring>

#include "glanthe_int.h"
#include "pix_record.h"

namespace glanthe {
namespace {

// This is a snapshot, not the live header byte: dgai_pix_update rebuilds flags on each full pass,
// so a pixmap destroyed since then still answers as alive. A new record starts alive, because the
// grab refuses a header whose zombie byte is set.
bool zombie(const PixRecord* p) {
    return (p->flags & chg::kZombie) != 0;
}

// Reads the header now and leaves last_held alone, so asking here does not use up the change that
// dga_pix_cached reports.
bool dgai_held_by_device(const PixRecord* p) {
    return load8(p->header, pxmp::kHeld) != 0;
}

// The header's 16 bits are taken as signed: 0x8000 and above come out negative, which
// dgai_pix_empty counts as empty.
int16_t dgai_width_of(const PixRecord* p) {
    return static_cast<int16_t>(load16(p->header, pxmp::kWidth));
}
int16_t dgai_height_of(const PixRecord* p) {
    return static_cast<int16_t>(load16(p->header, pxmp::kHeight));
}

// The header's device information, when its offset (the server's, read now) stays in the file.
void* dgai_devinfo_of(const PixRecord* p) {
    // The offset counts from the header, not from the file: a header at 0x1000 with offset 0x200
    // gives 0x1200. The sum is 64-bit so that a large offset cannot wrap past the check.
    uint64_t at = static_cast<uint64_t>(p->header - p->file) + load32(p->header, pxmp::kDeviceInfo);
    return at < shpx::kMapLength ? p->file + at : nullptr;
}

}  // namespace
}  // namespace glanthe

using glanthe::dgai_pix_record;
using glanthe::PixRecord;
namespace chg = glanthe::chg;
namespace pxmp = glanthe::pxmp;

extern "C" {

// Reports a move of the counter once, however many steps it made: noted 5 and now 7 answers 1,
// then 0. last_cache is shared with dgai_pix_update, so a change already taken by an update is not
// seen here.
int dga_pix_cachechg(DgaPixmap pix) {
    if (!pix) return 0;
    PixRecord* p = dgai_pix_record(pix);
    uint32_t now = glanthe::load32(p->cache_counter, 0);
    if (now == p->last_cache) return 0;
    p->last_cache = now;
    return 1;
}

// Compares two samples, so a flag that went up and down again between calls reports nothing. An
// update that sees the cache counter move also refreshes last_held.
int dga_pix_cached(DgaPixmap pix) {
    if (!pix) return 0;
    PixRecord* p = dgai_pix_record(pix);
    uint8_t now = *p->held;
    if (now == p->last_held) return 0;
    p->last_held = now;
    return 1;
}

char* dga_pix_devname(DgaPixmap pix) {
    return pix ? dgai_pix_record(pix)->device_name : nullptr;
}
// Gives the address whatever the pixmap's state; dgai_pix_address is the one that withholds it
// while the device holds the pixels.
void* dga_pix_pixels(DgaPixmap pix) {
    return pix ? dgai_pix_record(pix)->pixels : nullptr;
}
int dga_pix_linebytes(DgaPixmap pix) {
    return pix ? dgai_pix_record(pix)->linebytes : 0;
}
unsigned char dga_pix_depth(DgaPixmap pix) {
    return pix ? dgai_pix_record(pix)->depth : 0;
}
void* dga_pix_devinfo(DgaPixmap pix) {
    return pix ? glanthe::dgai_devinfo_of(dgai_pix_record(pix)) : nullptr;
}

Display* dgai_pix_display(DgaPixmap pix) {
    return pix ? dgai_pix_record(pix)->display : nullptr;
}
char* dgai_pix_devname(DgaPixmap pix) {
    return pix && !glanthe::zombie(dgai_pix_record(pix)) ? dgai_pix_record(pix)->device_name
                                                         : nullptr;
}
int dgai_pix_devfd(DgaPixmap pix) {
    return pix ? dgai_pix_record(pix)->device_fd : 0;
}
int dgai_pix_depth(DgaPixmap pix) {
    return pix ? dgai_pix_record(pix)->depth : 0;
}
void dgai_pix_set_client_infop(DgaPixmap pix, void* info) {
    if (pix) dgai_pix_record(pix)->client_info = info;
}
void* dgai_pix_get_client_infop(DgaPixmap pix) {
    return pix ? dgai_pix_record(pix)->client_info : nullptr;
}
void* dgai_pix_devinfo(DgaPixmap pix) {
    return pix && !glanthe::zombie(dgai_pix_record(pix))
               ? glanthe::dgai_devinfo_of(dgai_pix_record(pix))
               : nullptr;
}

// Asking clears the flag. The next full update also starts from empty flags with the counter
// already noted, so a change must be asked for before then.
int dgai_pix_devinfochg(DgaPixmap pix) {
    if (!pix) return 0;
    PixRecord* p = dgai_pix_record(pix);
    if (!(p->flags & chg::kDevInfo)) return 0;
    p->flags &= ~chg::kDevInfo;
    return 1;
}

// With a notify function registered, the update calls it and clears the site flag itself, leaving
// nothing to report here.
int dgai_pix_sitechg(DgaPixmap pix, int* reason) {
    PixRecord* p = pix ? dgai_pix_record(pix) : nullptr;
    if (!p || !(p->flags & chg::kSite)) {
        if (reason) *reason = 0;
        return 0;
    }
    if (reason) *reason = p->site_reason;
    p->flags &= ~chg::kSite;
    p->site_reason = 0;
    return 1;
}

// A null function turns the callback off. In threaded mode the update calls it while holding the
// pixmap mutex and page lock.
void dgai_pix_sitesetnotify(DgaPixmap pix, DgaSiteNotifyFunc function, void* data) {
    if (!pix) return;
    dgai_pix_record(pix)->site_notify = function;
    dgai_pix_record(pix)->site_data = data;
}

void dgai_pix_sitegetnotify(DgaPixmap pix, DgaSiteNotifyFunc* function, void** data) {
    if (function) *function = pix ? dgai_pix_record(pix)->site_notify : nullptr;
    if (data) *data = pix ? dgai_pix_record(pix)->site_data : nullptr;
}

// Answers 0 for a zombie, 1 while the device holds the pixels and 2 when they are in the shared
// file.
int dgai_pix_site(DgaPixmap pix) {
    if (!pix || glanthe::zombie(dgai_pix_record(pix))) return 0;
    return glanthe::dgai_held_by_device(dgai_pix_record(pix)) ? 1 : 2;
}

void* dgai_pix_address(DgaPixmap pix) {
    if (!pix) return nullptr;
    PixRecord* p = dgai_pix_record(pix);
    return glanthe::zombie(p) || glanthe::dgai_held_by_device(p) ? nullptr : p->pixels;
}

// Read live, unlike dga_pix_linebytes, and 0 in just the cases where dgai_pix_address gives null.
int dgai_pix_linebytes(DgaPixmap pix) {
    if (!pix) return 0;
    PixRecord* p = dgai_pix_record(pix);
    if (glanthe::zombie(p) || glanthe::dgai_held_by_device(p)) return 0;
    return static_cast<int32_t>(glanthe::load32(p->header, pxmp::kLineBytes));
}

int dgai_pix_bitsperpixel(DgaPixmap pix) {
    if (!pix) return 0;
    PixRecord* p = dgai_pix_record(pix);
    if (glanthe::zombie(p) || glanthe::dgai_held_by_device(p)) return 0;
    return glanthe::load8(p->header, pxmp::kBitsPerPixel);
}

// The grab sets bit 0, so the first call answers 1 and later ones 0, except that a zombie answers
// 1 every time.
int dgai_pix_clipchg(DgaPixmap pix) {
    if (!pix) return 0;
    PixRecord* p = dgai_pix_record(pix);
    bool changed = glanthe::zombie(p) || (p->clip_changed & 1u);
    p->clip_changed &= ~1u;
    return changed ? 1 : 0;
}

int dgai_pix_bbox(DgaPixmap pix, int* x, int* y, int* width, int* height) {
    int w = 0, h = 0;
    if (pix && !glanthe::zombie(dgai_pix_record(pix))) {
        w = glanthe::dgai_width_of(dgai_pix_record(pix));
        h = glanthe::dgai_height_of(dgai_pix_record(pix));
    }
    if (x) *x = 0;
    if (y) *y = 0;
    if (width) *width = w;
    if (height) *height = h;
    return h;
}

int dgai_pix_empty(DgaPixmap pix) {
    if (!pix) return 1;
    PixRecord* p = dgai_pix_record(pix);
    return glanthe::zombie(p) || glanthe::dgai_width_of(p) <= 0 || glanthe::dgai_height_of(p) <= 0
               ? 1
               : 0;
}

void* dgai_pix_clipinfo(DgaPixmap pix) {
    // Also covers a null pixmap; past this point both sides are at least 1, so the subtractions
    // below cannot go negative.
    if (dgai_pix_empty(pix)) return nullptr;
    PixRecord* p = dgai_pix_record(pix);
    int16_t w = glanthe::dgai_width_of(p), h = glanthe::dgai_height_of(p);
    // Rows come before columns, with inclusive ends: 640 by 480 gives 0, 479, 0, 639, then the two
    // fixed closing values.
    const int16_t clip[6] = {0,
                             static_cast<int16_t>(h - 1),
                             0,
                             static_cast<int16_t>(w - 1),
                             static_cast<int16_t>(0x8001),
                             static_cast<int16_t>(0x8000)};
    // The caller gets the record's own buffer: the next call rewrites it and the ungrab frees it.
    std::memcpy(p->clip, clip, sizeof clip);
    return p->clip;
}
}
