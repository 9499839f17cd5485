// One interface for every record XDgaGrabDrawable returns: each dga_draw_* function sends a window
// record to its window half (dgai_mbsmemb_*), which answers for the record's current member, and a
// pixmap record to the pixmap half (dgai_pix_*). A drawable that is gone answers as empty.
#include <initializer_list>

#include "glanthe_int.h"
#include "pix_record.h"
#include "win_record.h"

namespace glanthe {
namespace {

// Null and records of another kind both become null here, so the window half needs a single null
// test before it uses the record.
WinRecord* dgai_window_of(DgaRecordHead* rec) {
    return rec && rec->kind == glanthe::kWindowRecord ? dgai_win_record(rec) : nullptr;
}
bool dgai_is_pixmap(const DgaRecordHead* rec) {
    return rec && rec->kind == glanthe::kPixmapRecord;
}

// What the window half answers for.
enum class Member { kNone, kWindow, kViewable, kBuffer, kGone };

// Sorts the record into one case, on which most of the window half branches. The zombie flag is
// tested first, so a drawable that is gone is never taken for its last member. An index that is
// neither the window nor a viewable or non-viewable buffer gives kNone.
Member member(const WinRecord* r) {
    if (r->drawable.flags & chg::kZombie) return Member::kGone;
    int m = dgai_member_of(r);
    if (m == kWindowMember) return Member::kWindow;
    if (dgai_member_viewable(r, m)) return Member::kViewable;
    if (dgai_member_non_viewable(r, m)) return Member::kBuffer;
    return Member::kNone;
}
// The window and a viewable buffer share the window's page, so the functions below answer for both
// from the window's own data.
bool dgai_on_screen(Member m) {
    return m == Member::kWindow || m == Member::kViewable;
}
// The shared pixmap of a non-viewable current member.
DgaRecordHead* dgai_buffer_pixmap(const WinRecord* r) {
    // Valid only when member() has answered kBuffer: the index is used on the set's pixmap array
    // with no check of its own, and for the window member it would not name a pixmap.
    return r->mbset->pixmaps[dgai_member_of(r)];
}

// Flags the update left for an inquiry: 1 once, clearing the flag.
int dgai_take_flag(WinRecord* r, uint32_t flag) {
    // Only the asked bit is cleared, so other pending changes stay for their own inquiries. With
    // clip and site both set, taking clip answers 1 and leaves site set; taking clip again answers
    // 0.
    if (!(r->drawable.flags & flag)) return 0;
    r->drawable.flags &= ~flag;
    return 1;
}

// Window records drawing into the window itself: the retained contents and double buffering.
WinRecord* dgai_drawing_into_window(DgaRecordHead* rec) {
    // Stricter than dgai_on_screen: a viewable buffer of a set is refused, and so is a drawable
    // that is gone.
    WinRecord* r = dgai_window_of(rec);
    return r && member(r) == Member::kWindow ? r : nullptr;
}

}  // namespace
}  // namespace glanthe

using glanthe::dgai_is_pixmap;
using glanthe::dgai_window_of;
using glanthe::GlobalLock;
using glanthe::Member;
using glanthe::WinRecord;

extern "C" {

// ---- The window half ----

Display* dgai_mbsmemb_display(DgaRecordHead* record) {
    // The display is given even when the drawable is gone, as is the device descriptor below,
    // while the device name and depth are withheld then.
    WinRecord* r = dgai_window_of(record);
    return r ? r->display : nullptr;
}
char* dgai_mbsmemb_devname(DgaRecordHead* record) {
    WinRecord* r = dgai_window_of(record);
    return r && glanthe::member(r) != Member::kGone ? r->device_path : nullptr;
}
// The answer without a window record is 0, not -1, so a caller cannot tell it from descriptor 0.
int dgai_mbsmemb_devfd(DgaRecordHead* record) {
    WinRecord* r = dgai_window_of(record);
    return r ? r->device_fd : 0;
}
int dgai_mbsmemb_depth(DgaRecordHead* record) {
    WinRecord* r = dgai_window_of(record);
    return r && glanthe::member(r) != Member::kGone ? dga_win_depth(record) : 0;
}

void dgai_mbsmemb_set_client_infop(DgaRecordHead* record, void* info) {
    GlobalLock hold;
    if (WinRecord* r = dgai_window_of(record)) r->client_info = info;
}
void* dgai_mbsmemb_get_client_infop(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    return r ? r->client_info : nullptr;
}
// On screen the result points into the record's mapped page; for a non-viewable buffer it comes
// from that buffer's shared pixmap. The pointer therefore belongs to the current member and has to
// be fetched again after the member changes.
void* dgai_mbsmemb_devinfo(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r) return nullptr;
    Member m = glanthe::member(r);
    if (glanthe::dgai_on_screen(m)) return r->page + glanthe::wx::kDeviceInfo;
    if (m == Member::kBuffer) return dgai_pix_devinfo(glanthe::dgai_buffer_pixmap(r));
    return nullptr;
}
int dgai_mbsmemb_devinfochg(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    return r ? glanthe::dgai_take_flag(r, glanthe::chg::kDevInfo) : 0;
}
// Reads and clears the site change in one step under the mutex. The reason is always written when
// the pointer is given, as 0 if nothing changed, so the caller needs no value of its own
// beforehand.
int dgai_mbsmemb_sitechg(DgaRecordHead* record, int* reason) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r || !glanthe::dgai_take_flag(r, glanthe::chg::kSite)) {
        if (reason) *reason = 0;
        return 0;
    }
    if (reason) *reason = r->drawable.site_reason;
    // The reason is reset with the flag, so the next change does not carry this one's reason.
    r->drawable.site_reason = 0;
    return 1;
}
// Function and data are stored under one hold of the mutex, so a reader that also holds it never
// sees a new function with old data.
void dgai_mbsmemb_sitesetnotify(DgaRecordHead* record, DgaSiteNotifyFunc function, void* data) {
    GlobalLock hold;
    if (WinRecord* r = dgai_window_of(record)) {
        r->drawable.site_notify = function;
        r->drawable.site_data = data;
    }
}
// Either out pointer may be null. Without a window record both results are null, so nothing is
// left unset.
void dgai_mbsmemb_sitegetnotify(DgaRecordHead* record, DgaSiteNotifyFunc* function, void** data) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (function) *function = r ? r->drawable.site_notify : nullptr;
    if (data) *data = r ? r->drawable.site_data : nullptr;
}
int dgai_mbsmemb_site(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r) return 0;
    Member m = glanthe::member(r);
    if (glanthe::dgai_on_screen(m)) return 1;
    // The pixmap's own site is narrowed to two answers: 1 stays 1 and anything else becomes 2. The
    // 0 of this function is thus left for a drawable that is gone or has no member.
    if (m == Member::kBuffer) return dgai_pix_site(glanthe::dgai_buffer_pixmap(r)) == 1 ? 1 : 2;
    return 0;
}
// Only a non-viewable buffer has an address here. On screen the answer is null, and the line bytes
// and bits per pixel below are 0 in the same cases, so the three agree on whether there is memory
// to draw into.
void* dgai_mbsmemb_address(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r || glanthe::member(r) != Member::kBuffer) return nullptr;
    return dgai_pix_address(glanthe::dgai_buffer_pixmap(r));
}
int dgai_mbsmemb_linebytes(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r || glanthe::member(r) != Member::kBuffer) return 0;
    return dgai_pix_linebytes(glanthe::dgai_buffer_pixmap(r));
}
int dgai_mbsmemb_bitsperpixel(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r || glanthe::member(r) != Member::kBuffer) return 0;
    return dgai_pix_bitsperpixel(glanthe::dgai_buffer_pixmap(r));
}

// Tells whether the clip has changed since the last inquiry. A drawable that is gone answers 1 on
// every call, so its user keeps being sent to look again and then finds it empty.
int dgai_mbsmemb_clipchg(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r) return 0;
    Member m = glanthe::member(r);
    if (m == Member::kGone) return 1;
    // The flag is taken before the member is looked at, so it is cleared for a buffer as well as
    // for the window.
    int flagged = glanthe::dgai_take_flag(r, glanthe::chg::kClip);
    // dga_win_clipchg stands to the left of the || so that it is called even when the flag was
    // set; the other way round, a set flag would skip the window's own inquiry.
    if (glanthe::dgai_on_screen(m)) return dga_win_clipchg(record) == 1 || flagged ? 1 : 0;
    return flagged;
}
int dgai_mbsmemb_bbox(DgaRecordHead* record, int* x, int* y, int* width, int* height) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    // A null record is treated as kNone, which leads to the zeroed rectangle below instead of a
    // separate exit.
    Member m = r ? glanthe::member(r) : Member::kNone;
    if (glanthe::dgai_on_screen(m)) return dga_win_bbox(record, x, y, width, height);
    if (m == Member::kBuffer)
        return dgai_pix_bbox(glanthe::dgai_buffer_pixmap(r), x, y, width, height);
    // A drawable that is gone or has no member gets a box of zeros. Each out pointer may be null
    // here.
    for (int* out : {x, y, width, height})
        if (out) *out = 0;
    return 0;
}
// Gone answers 2, so nothing is drawn for it, whereas a non-viewable buffer answers 0 because no
// other window can cover it.
int dgai_mbsmemb_visibility(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r) return 0;
    Member m = glanthe::member(r);
    if (m == Member::kGone) return 2;
    return glanthe::dgai_on_screen(m) ? dgai_win_visibility(record) : 0;
}
// No record, a drawable that is gone and one without a member count as empty, which makes 1 the
// answer that stops drawing. A buffer is asked through its pixmap and the rest through the window.
int dgai_mbsmemb_empty(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r) return 1;
    Member m = glanthe::member(r);
    if (m == Member::kGone || m == Member::kNone) return 1;
    if (m == Member::kBuffer) return dgai_pix_empty(glanthe::dgai_buffer_pixmap(r));
    return dga_win_empty(record);
}
// As with the device info, the source follows the current member, and null stands for no clip at
// all rather than for an unclipped drawable.
void* dgai_mbsmemb_clipinfo(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    Member m = r ? glanthe::member(r) : Member::kNone;
    if (glanthe::dgai_on_screen(m)) return dga_win_clipinfo(record);
    if (m == Member::kBuffer) return dgai_pix_clipinfo(glanthe::dgai_buffer_pixmap(r));
    return nullptr;
}
// Everything that is not on screen answers 1, so a caller that chooses between one rectangle and a
// clip list takes the simple path.
int dgai_mbsmemb_singlerect(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    Member m = r ? glanthe::member(r) : Member::kNone;
    return glanthe::dgai_on_screen(m) ? dga_win_singlerect(record) : 1;
}
// Gone counts as obscured, in line with the empty answer above; a non-viewable buffer is never
// obscured.
int dgai_mbsmemb_obscured(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r) return 0;
    Member m = glanthe::member(r);
    if (m == Member::kGone) return 1;
    return glanthe::dgai_on_screen(m) ? dga_win_obscured(record) : 0;
}
// Only the window itself has a border, so even a viewable buffer, which is on screen, answers 0.
int dgai_mbsmemb_borderwidth(DgaRecordHead* record) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    return r && glanthe::member(r) == Member::kWindow ? dga_win_borderwidth(record) : 0;
}
int dgai_mbsmemb_curshandle(DgaRecordHead* record, DgaCursorCallback callback, void* data) {
    GlobalLock hold;
    WinRecord* r = dgai_window_of(record);
    if (!r || !glanthe::dgai_on_screen(glanthe::member(r))) return 0;
    // The cursor callback is reached only when a change is reported and the cursor page is
    // present. The change inquiry comes first, so it is made even for a record without a cursor
    // page.
    if (!dga_win_curschg(record) || !r->cursor_page) return 0;
    return dga_win_cursupdate(record, callback, data);
}

// The retained-contents functions work only while the record draws into the window itself. Other
// members get a neutral answer, and the underlying function is not called.
int dgai_mbsmemb_rtngrab(DgaRecordHead* record) {
    GlobalLock hold;
    return glanthe::dgai_drawing_into_window(record) ? dga_rtn_grab(record) : 0;
}
int dgai_mbsmemb_rtnungrab(DgaRecordHead* record) {
    GlobalLock hold;
    // Calls the common ungrab with 1 directly instead of going through a public ungrab function,
    // so the argument must be kept when this line changes.
    return glanthe::dgai_drawing_into_window(record) ? dgai_rtn_ungrab_common(record, 1) : 0;
}
// Unlike the neighbouring functions this one falls back to 1: a record not drawing into the window
// reports a change on every call, so a caller looks again and then finds nothing active.
int dgai_mbsmemb_rtnchg(DgaRecordHead* record) {
    GlobalLock hold;
    return glanthe::dgai_drawing_into_window(record) ? dga_win_rtnchg(record) : 1;
}
int dgai_mbsmemb_rtnactive(DgaRecordHead* record) {
    GlobalLock hold;
    return glanthe::dgai_drawing_into_window(record) ? dga_rtn_active(record) : 0;
}
int dgai_mbsmemb_rtncached(DgaRecordHead* record) {
    GlobalLock hold;
    return glanthe::dgai_drawing_into_window(record) ? dga_rtn_cached(record) : 0;
}
void* dgai_mbsmemb_rtndevinfop(DgaRecordHead* record) {
    GlobalLock hold;
    return glanthe::dgai_drawing_into_window(record) ? dga_rtn_devinfop(record) : nullptr;
}
// When there is no retained area the outputs are cleared before 0 is returned, so a caller that
// ignores the result does not read stale values. The dimensions function does the same.
int dgai_mbsmemb_rtndevtype(DgaRecordHead* record, char* type, char** name) {
    GlobalLock hold;
    if (glanthe::dgai_drawing_into_window(record)) return dga_rtn_devtype(record, type, name);
    if (type) *type = 0;
    if (name) *name = nullptr;
    return 0;
}
int dgai_mbsmemb_rtndimensions(DgaRecordHead* record, short* width, short* height, int* lineBytes) {
    GlobalLock hold;
    if (glanthe::dgai_drawing_into_window(record))
        return dga_rtn_dimensions(record, width, height, lineBytes);
    if (width) *width = 0;
    if (height) *height = 0;
    if (lineBytes) *lineBytes = 0;
    return 0;
}
int dgai_mbsmemb_rtnbitsperpixel(DgaRecordHead* record) {
    GlobalLock hold;
    return glanthe::dgai_drawing_into_window(record) ? dga_rtn_bitsperpixel(record) : 0;
}
void* dgai_mbsmemb_rtnpixels(DgaRecordHead* record) {
    GlobalLock hold;
    return glanthe::dgai_drawing_into_window(record) ? dga_rtn_pixels(record) : nullptr;
}

// Buffer sets and overlays: read without the global mutex.
int dgai_mbsmemb_mbchg(DgaRecordHead* record, int* kind) {
    WinRecord* r = dgai_window_of(record);
    // The null test comes first, so the flag is only taken from a real window record. The kind is
    // cleared together with the flag, as the site reason is.
    if (!r || !glanthe::dgai_take_flag(r, glanthe::chg::kSet)) {
        if (kind) *kind = 0;
        return 0;
    }
    if (kind) *kind = r->drawable.set_kind;
    r->drawable.set_kind = 0;
    return 1;
}
// A null function removes the notification, since the pair is stored as given. The set and get
// functions for rendering buffers and overlays follow the same pattern with their own fields.
void dgai_mbsmemb_mbsetnotify(DgaRecordHead* record, DgaMbNotifyFunc function, void* data) {
    if (WinRecord* r = dgai_window_of(record)) {
        r->drawable.mb_notify = function;
        r->drawable.mb_data = data;
    }
}
void dgai_mbsmemb_mbgetnotify(DgaRecordHead* record, DgaMbNotifyFunc* function, void** data) {
    WinRecord* r = dgai_window_of(record);
    if (function) *function = r ? r->drawable.mb_notify : nullptr;
    if (data) *data = r ? r->drawable.mb_data : nullptr;
}
int dgai_mbsmemb_mbaccessmode(DgaRecordHead* record) {
    WinRecord* r = dgai_window_of(record);
    // The page's access mode is read only when the record has a buffer set; without one the answer
    // is 0.
    return r && r->mbset ? glanthe::load8(r->page, glanthe::wx::kMbAccessMode) : 0;
}
int dgai_mbsmemb_mbsitetypeconst(DgaRecordHead* record) {
    WinRecord* r = dgai_window_of(record);
    if (!r) return 0;
    // Without a set the answer is 1, since there are no buffers whose site types could differ,
    // while a missing record answers 0.
    return r->mbset ? glanthe::load8(r->page, glanthe::wx::kMbSiteConst) : 1;
}
void dgai_mbsmemb_mbsetrendbufnotify(DgaRecordHead* record, DgaRendBufNotifyFunc function,
                                     void* data) {
    if (WinRecord* r = dgai_window_of(record)) {
        r->drawable.rendbuf_notify = function;
        r->drawable.rendbuf_data = data;
    }
}
void dgai_mbsmemb_mbgetrendbufnotify(DgaRecordHead* record, DgaRendBufNotifyFunc* function,
                                     void** data) {
    WinRecord* r = dgai_window_of(record);
    if (function) *function = r ? r->drawable.rendbuf_notify : nullptr;
    if (data) *data = r ? r->drawable.rendbuf_data : nullptr;
}
// Takes the overlay flag once; the state itself is read separately by dgai_mbsmemb_ovlstate and is
// not altered by this call.
int dgai_mbsmemb_ovlstatechg(DgaRecordHead* record) {
    WinRecord* r = dgai_window_of(record);
    return r ? glanthe::dgai_take_flag(r, glanthe::chg::kOverlay) : 0;
}
int dgai_mbsmemb_ovlstate(DgaRecordHead* record) {
    WinRecord* r = dgai_window_of(record);
    // 2 is the answer for every case without a usable overlay state: no record, a window that is
    // not multibuffered, or a member that is gone or absent. Otherwise the record's stored copy is
    // given, not a fresh read of the page.
    if (!r || !r->multibuffered) return 2;
    Member m = glanthe::member(r);
    return m == Member::kGone || m == Member::kNone ? 2 : r->drawable.ovl_state;
}
void dgai_mbsmemb_setovlstatenotify(DgaRecordHead* record, DgaOvlNotifyFunc function, void* data) {
    if (WinRecord* r = dgai_window_of(record)) {
        r->drawable.ovl_notify = function;
        r->drawable.ovl_data = data;
    }
}
void dgai_mbsmemb_getovlstatenotify(DgaRecordHead* record, DgaOvlNotifyFunc* function,
                                    void** data) {
    WinRecord* r = dgai_window_of(record);
    if (function) *function = r ? r->drawable.ovl_notify : nullptr;
    if (data) *data = r ? r->drawable.ovl_data : nullptr;
}

// ---- The drawable interface: window records to the window half, pixmaps to the pixmap half ----

Display* dga_draw_display(DgaRecordHead* record) {
    // Anything that is not a pixmap goes to the window half, null included, and dgai_window_of
    // there turns it into the empty answer. The functions below rely on this and do not test for
    // null themselves.
    return dgai_is_pixmap(record) ? dgai_pix_display(record) : dgai_mbsmemb_display(record);
}
Drawable dga_draw_id(DgaRecordHead* record) {
    if (dgai_is_pixmap(record)) return glanthe::dgai_pix_record(record)->pixmap;
    WinRecord* r = dgai_window_of(record);
    return r ? r->window : 0;
}
// The values match the types the grab uses: 0 window, 1 pixmap, 2 multibuffered. A null record
// also answers 0, so the type alone does not show that a record is valid.
int dga_draw_type(DgaRecordHead* record) {
    if (dgai_is_pixmap(record)) return 1;
    WinRecord* r = dgai_window_of(record);
    return r && r->multibuffered ? 2 : 0;
}
char* dga_draw_devname(DgaRecordHead* record) {
    return dgai_is_pixmap(record) ? dgai_pix_devname(record) : dgai_mbsmemb_devname(record);
}
int dga_draw_devfd(DgaRecordHead* record) {
    return dgai_is_pixmap(record) ? dgai_pix_devfd(record) : dgai_mbsmemb_devfd(record);
}
int dga_draw_depth(DgaRecordHead* record) {
    return dgai_is_pixmap(record) ? dgai_pix_depth(record) : dgai_mbsmemb_depth(record);
}

void dga_draw_set_client_infop(DgaRecordHead* record, void* info) {
    // The window half takes GlobalLock again while it is held here, so the lock must allow the
    // same thread to take it more than once.
    GlobalLock hold;
    if (dgai_is_pixmap(record))
        dgai_pix_set_client_infop(record, info);
    else
        dgai_mbsmemb_set_client_infop(record, info);
}
void* dga_draw_get_client_infop(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_get_client_infop(record)
                                  : dgai_mbsmemb_get_client_infop(record);
}
int dga_draw_devinfochg(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_devinfochg(record) : dgai_mbsmemb_devinfochg(record);
}
void* dga_draw_devinfo(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_devinfo(record) : dgai_mbsmemb_devinfo(record);
}
// The reason and the flag are read and cleared together inside the chosen half, so of two callers
// only one sees a given change.
int dga_draw_sitechg(DgaRecordHead* record, int* reason) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_sitechg(record, reason)
                                  : dgai_mbsmemb_sitechg(record, reason);
}
void dga_draw_sitesetnotify(DgaRecordHead* record, DgaSiteNotifyFunc function, void* data) {
    GlobalLock hold;
    if (dgai_is_pixmap(record))
        dgai_pix_sitesetnotify(record, function, data);
    else
        dgai_mbsmemb_sitesetnotify(record, function, data);
}
void dga_draw_sitegetnotify(DgaRecordHead* record, DgaSiteNotifyFunc* function, void** data) {
    GlobalLock hold;
    if (dgai_is_pixmap(record))
        dgai_pix_sitegetnotify(record, function, data);
    else
        dgai_mbsmemb_sitegetnotify(record, function, data);
}
// For a window record the answer can change with its current member, so a caller keeps it only
// until the next site change.
int dga_draw_site(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_site(record) : dgai_mbsmemb_site(record);
}
void* dga_draw_address(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_address(record) : dgai_mbsmemb_address(record);
}
int dga_draw_linebytes(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_linebytes(record) : dgai_mbsmemb_linebytes(record);
}
int dga_draw_bitsperpixel(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_bitsperpixel(record)
                                  : dgai_mbsmemb_bitsperpixel(record);
}

// This asks for and clears the change, so one part of a program that polls it consumes the change
// for the others, except on a drawable that is gone.
int dga_draw_clipchg(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_clipchg(record) : dgai_mbsmemb_clipchg(record);
}
int dga_draw_bbox(DgaRecordHead* record, int* x, int* y, int* width, int* height) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_bbox(record, x, y, width, height)
                                  : dgai_mbsmemb_bbox(record, x, y, width, height);
}
// The pixmap answer is a constant, so no lock is needed here; the window half takes it for itself.
// Single rectangle, obscured, border width and cursor below are built alike.
int dga_draw_visibility(DgaRecordHead* record) {
    return dgai_is_pixmap(record) ? 0 : dgai_mbsmemb_visibility(record);
}
int dga_draw_empty(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_empty(record) : dgai_mbsmemb_empty(record);
}
void* dga_draw_clipinfo(DgaRecordHead* record) {
    GlobalLock hold;
    return dgai_is_pixmap(record) ? dgai_pix_clipinfo(record) : dgai_mbsmemb_clipinfo(record);
}
// A pixmap is not clipped by other windows, so it counts as one rectangle, the same answer a
// non-viewable buffer gets.
int dga_draw_singlerect(DgaRecordHead* record) {
    return dgai_is_pixmap(record) ? 1 : dgai_mbsmemb_singlerect(record);
}
int dga_draw_obscured(DgaRecordHead* record) {
    return dgai_is_pixmap(record) ? 0 : dgai_mbsmemb_obscured(record);
}
int dga_draw_borderwidth(DgaRecordHead* record) {
    return dgai_is_pixmap(record) ? 0 : dgai_mbsmemb_borderwidth(record);
}
// A pixmap has no cursor over it to take down, so the callback is not run and 0 is returned.
int dga_draw_curshandle(DgaRecordHead* record, DgaCursorCallback callback, void* data) {
    return dgai_is_pixmap(record) ? 0 : dgai_mbsmemb_curshandle(record, callback, data);
}

// No pixmap test is needed from here on: dgai_window_of gives null for a pixmap, so the window
// half answers as for a drawable without retained contents.
int dga_draw_rtngrab(DgaRecordHead* record) {
    return dgai_mbsmemb_rtngrab(record);
}
int dga_draw_rtnungrab(DgaRecordHead* record) {
    return dgai_mbsmemb_rtnungrab(record);
}
// A pixmap gets 1 here, by the same fallback as a set's buffer.
int dga_draw_rtnchg(DgaRecordHead* record) {
    return dgai_mbsmemb_rtnchg(record);
}
int dga_draw_rtnactive(DgaRecordHead* record) {
    return dgai_mbsmemb_rtnactive(record);
}
int dga_draw_rtncached(DgaRecordHead* record) {
    return dgai_mbsmemb_rtncached(record);
}
void* dga_draw_rtndevinfop(DgaRecordHead* record) {
    return dgai_mbsmemb_rtndevinfop(record);
}
// A second name for dga_draw_rtndevinfop; both give the same pointer, so a change to one has to be
// made in the other.
void* dga_draw_rtndevinfo(DgaRecordHead* record) {
    return dgai_mbsmemb_rtndevinfop(record);
}
int dga_draw_rtndevtype(DgaRecordHead* record, char* type, char** name) {
    return dgai_mbsmemb_rtndevtype(record, type, name);
}
int dga_draw_rtndimensions(DgaRecordHead* record, short* width, short* height, int* lineBytes) {
    return dgai_mbsmemb_rtndimensions(record, width, height, lineBytes);
}
int dga_draw_rtnbitsperpixel(DgaRecordHead* record) {
    return dgai_mbsmemb_rtnbitsperpixel(record);
}
void* dga_draw_rtnpixels(DgaRecordHead* record) {
    return dgai_mbsmemb_rtnpixels(record);
}
// Goes straight to the window function, since the window half has no counterpart, and therefore
// makes the member test and takes the lock itself.
void* dga_draw_widinfop(DgaRecordHead* record) {
    GlobalLock hold;
    return glanthe::dgai_drawing_into_window(record) ? dga_win_widinfop(record) : nullptr;
}

// For a pixmap the answer is 0 and the kind is set to 0, because the flag is looked for only in a
// window record.
int dga_draw_mbchg(DgaRecordHead* record, int* kind) {
    return dgai_mbsmemb_mbchg(record, kind);
}
void dga_draw_mbsetnotify(DgaRecordHead* record, DgaMbNotifyFunc function, void* data) {
    dgai_mbsmemb_mbsetnotify(record, function, data);
}
void dga_draw_mbgetnotify(DgaRecordHead* record, DgaMbNotifyFunc* function, void** data) {
    dgai_mbsmemb_mbgetnotify(record, function, data);
}
int dga_draw_mbaccessmode(DgaRecordHead* record) {
    return dgai_mbsmemb_mbaccessmode(record);
}
// A pixmap answers 0 here although a window without a buffer set answers 1: the pixmap is seen as
// no window record at all.
int dga_draw_mbsitetypeconst(DgaRecordHead* record) {
    return dgai_mbsmemb_mbsitetypeconst(record);
}
void dga_draw_mbsetrendbufnotify(DgaRecordHead* record, DgaRendBufNotifyFunc function, void* data) {
    dgai_mbsmemb_mbsetrendbufnotify(record, function, data);
}
void dga_draw_mbgetrendbufnotify(DgaRecordHead* record, DgaRendBufNotifyFunc* function,
                                 void** data) {
    dgai_mbsmemb_mbgetrendbufnotify(record, function, data);
}
int dga_draw_ovlstatechg(DgaRecordHead* record) {
    return dgai_mbsmemb_ovlstatechg(record);
}
// A pixmap or null record answers 2, the same as a window that is not multibuffered.
int dga_draw_ovlstate(DgaRecordHead* record) {
    return dgai_mbsmemb_ovlstate(record);
}
void dga_draw_ovlstatesetnotify(DgaRecordHead* record, DgaOvlNotifyFunc function, void* data) {
    dgai_mbsmemb_setovlstatenotify(record, function, data);
}
// For a pixmap both outputs become null, matching the set function above, which stores nothing for
// one.
void dga_draw_ovlstategetnotify(DgaRecordHead* record, DgaOvlNotifyFunc* function, void** data) {
    dgai_mbsmemb_getovlstatenotify(record, function, data);
}
}
