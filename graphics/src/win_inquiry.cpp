// What a grabbed window's record and page tell the client: clip, box, shape, cursor, depth and the
// addresses of the page's information blocks. Offsets the server writes are checked before use.
#include <cstring>

#include "glanthe_int.h"
#include "win_record.h"

namespace glanthe {
namespace {

// Answers client questions about a grabbed window by casting the handle to its record and reading
// either the record or the server's shared page behind it. Shape and clip offsets come from that
// page, so the inquiries that follow them pass through two range checks first, and a bad offset
// gives the same answer as an empty or unclipped-free window. The change inquiries compare a live
// counter with the last value kept in the record and then store it, so each change is reported
// once. Page version decides which fields exist.
uint32_t dgai_version_of(const WinRecord* r) {
    return load32(r->page, wx::kVersion);
}

// The shape byte's offset when the byte and its rectangle lie inside the fixed part.
bool dgai_shape_offset(const WinRecord* r, uint32_t* off) {
    // With 8192 fixed bytes and 10 shape bytes, 8182 is the last offset accepted. The value is
    // unsigned, so a negative offset reads as a huge one and fails too.
    uint32_t o = load32(r->page, wx::kShapeOffset);
    if (o > wx::kFixedLength - wx::kShapeBytes) return false;
    *off = o;
    return true;
}

// Whether the clip the record hands out is usable: a bad offset from the server empties the window.
bool dgai_clip_valid(const WinRecord* r, uint32_t* shape) {
    if (!dgai_shape_offset(r, shape)) return false;
    // An overflow clip sits at a fixed place, so the page's clip offset matters only for an
    // in-page list.
    if (!r->clip_overflow && load32(r->page, wx::kClipOffset) >= wx::kFixedLength) return false;
    return true;
}

// The member order, y before x, mirrors the page's bytes, because the rectangle is copied in
// whole.
struct Rect {
    int16_t lo_y, hi_y, lo_x, hi_x;
};

Rect dgai_single_rect(const WinRecord* r, uint32_t shape) {
    Rect rect;
    // Copied rather than cast, since the server's offset need not be aligned.
    std::memcpy(&rect, r->page + shape + 2, sizeof rect);
    return rect;
}

}  // namespace
}  // namespace glanthe

using glanthe::dgai_win_record;
using glanthe::WinRecord;
namespace wx = glanthe::wx;

extern "C" {

void* dga_win_clipinfo(DgaWindow win) {
    if (!win) return nullptr;
    WinRecord* r = dgai_win_record(win);
    uint32_t shape;
    if (!glanthe::dgai_clip_valid(r, &shape)) return nullptr;
    // A single rectangle is returned in place, two bytes past the shape byte; otherwise the result
    // is the clip list. dga_win_singlerect tells which.
    if (r->page[shape] & wx::kShapeSingleRect) return r->page + shape + 2;
    return r->clip;
}

char* dga_win_fbname(DgaWindow win) {
    return win ? dgai_win_record(win)->device_path : nullptr;
}

// dgai_win_plain_update compares against last_clip but leaves it alone, so locks keep refreshing
// the clip until this call stores the new count.
int dga_win_clipchg(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    uint32_t now = *r->clip_counter;
    if (now == r->last_clip) return 0;
    // An atomic AND clears only the changed bit and keeps the overflow bit, even if the server
    // writes the word meanwhile.
    __atomic_and_fetch(glanthe::field32(r->page, wx::kFlags), ~wx::kFlagClipChanged,
                       __ATOMIC_ACQ_REL);
    // Stores the count read above, not a fresh one, so a change arriving in between is still
    // reported next time.
    r->last_clip = now;
    return 1;
}

int dga_win_curschg(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    uint32_t now = *r->cursor_counter;
    // Without a cursor page the counter points at last_cursor itself, so the two are equal and the
    // answer is 0.
    if (now == r->last_cursor) return 0;
    r->last_cursor = now;
    return 1;
}

int dga_win_devfd(DgaWindow win) {
    return win ? dgai_win_record(win)->device_fd : -1;
}

int dga_win_bbox(DgaWindow win, int* x, int* y, int* width, int* height) {
    int bx = 0, by = 0, bw = 0, bh = 0;
    if (win) {
        WinRecord* r = dgai_win_record(win);
        // Before version 2 the box is four 16-bit fields; the casts keep the sign, so 0xFFFB gives
        // x = -5.
        if (glanthe::dgai_version_of(r) < 2) {
            bx = static_cast<int16_t>(glanthe::load16(r->page, wx::kOldBoxX));
            by = static_cast<int16_t>(glanthe::load16(r->page, wx::kOldBoxY));
            bw = static_cast<int16_t>(glanthe::load16(r->page, wx::kOldBoxW));
            bh = static_cast<int16_t>(glanthe::load16(r->page, wx::kOldBoxH));
        } else {
            bx = static_cast<int32_t>(glanthe::load32(r->page, wx::kBox));
            by = static_cast<int32_t>(glanthe::load32(r->page, wx::kBox + 4));
            bw = static_cast<int32_t>(glanthe::load32(r->page, wx::kBox + 8));
            bh = static_cast<int32_t>(glanthe::load32(r->page, wx::kBox + 12));
        }
    }
    if (x) *x = bx;
    if (y) *y = by;
    if (width) *width = bw;
    if (height) *height = bh;
    return bh;
}

int dga_win_singlerect(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    uint32_t shape;
    if (!glanthe::dgai_shape_offset(r, &shape)) return 0;
    return r->page[shape] & wx::kShapeSingleRect;
}

int dga_win_empty(DgaWindow win) {
    if (!win) return wx::kShapeEmpty;
    WinRecord* r = dgai_win_record(win);
    uint32_t shape;
    if (!glanthe::dgai_clip_valid(r, &shape)) return wx::kShapeEmpty;
    // The nonzero result is 128, not 1, so test it for zero only.
    return r->page[shape] & wx::kShapeEmpty;
}

unsigned char dga_win_depth(DgaWindow win) {
    if (!win || glanthe::dgai_version_of(dgai_win_record(win)) < 3) return 0;
    return glanthe::load8(dgai_win_record(win)->page, wx::kDepth);
}

unsigned short dga_win_borderwidth(DgaWindow win) {
    if (!win || glanthe::dgai_version_of(dgai_win_record(win)) < 3) return 0;
    return glanthe::load16(dgai_win_record(win)->page, wx::kBorderWidth);
}

// Returns 1 when the single visible rectangle equals the whole box, meaning nothing is cut off.
int dga_win_obscured(DgaWindow win) {
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    uint32_t shape;
    if (!glanthe::dgai_shape_offset(r, &shape) || !(r->page[shape] & wx::kShapeSingleRect))
        return 0;
    glanthe::Rect rect = glanthe::dgai_single_rect(r, shape);
    int x, y, w, h;
    dga_win_bbox(win, &x, &y, &w, &h);
    // High edges are exclusive: a box at 10,20 of 100 by 50 matches x 10 to 110 and y 20 to 70.
    return x == rect.lo_x && y == rect.lo_y && w == rect.hi_x - rect.lo_x &&
           h == rect.hi_y - rect.lo_y;
}

// The results match X's visibility states: 0 unobscured, 1 partially, 2 fully obscured. Emptiness
// is tested first.
int dgai_win_visibility(DgaWindow win) {
    if (dga_win_empty(win)) return 2;
    return dga_win_obscured(win) ? 0 : 1;
}

int dga_win_cursactive(DgaWindow win) {
    return win && dgai_win_record(win)->cursor_page ? 1 : 0;
}

void* dga_win_dbinfop(DgaWindow win) {
    return win ? dgai_win_record(win)->page + wx::kBufferInfo : nullptr;
}

void* dga_win_widinfop(DgaWindow win) {
    return win ? dgai_win_record(win)->page + wx::kWidInfo : nullptr;
}

void* dga_win_bboxinfop(DgaWindow win) {
    // Older pages lack the 32-bit box, so there is no block to point at; dga_win_bbox still works
    // for them.
    if (!win || glanthe::dgai_version_of(dgai_win_record(win)) < 2) return nullptr;
    return dgai_win_record(win)->page + wx::kBox;
}

void dga_win_set_client_infop(DgaWindow win, void* info) {
    if (win) dgai_win_record(win)->client_info = info;
}

void* dga_win_get_client_infop(DgaWindow win) {
    return win ? dgai_win_record(win)->client_info : nullptr;
}
}
