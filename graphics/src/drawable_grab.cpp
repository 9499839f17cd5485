// The generic drawable grab: one request (21) grabs a window, multibuffered window or pixmap and
// tells which; the client side then grabs it as a drawable. A grab the client side cannot finish
// is given back to the server with request 22.
#include "glanthe_int.h"
#include "pix_record.h"
#include "win_record.h"

namespace glanthe {
namespace {

enum DrawableType { kWindow = 0, kPixmap = 1, kMultibuffered = 2 };

// The pixmap form: entered in the pixmap list for as long as the drawable grab holds it.
DgaRecordHead* dgai_grab_pixmap(Display* dpy, Drawable d, int token) {
    if (!dgai_pixlist_add(token, dpy, d)) return nullptr;
    DgaPixmap rec = dga_pix_grab(token, d);
    if (!rec) {
        dgai_pixlist_free(dpy, d);
        return nullptr;
    }
    PixRecord* p = dgai_pix_record(rec);
    p->display = dpy;
    p->pixmap = d;
    p->as_drawable = true;
    return rec;
}

// The window forms: entered in the window list and grabbed as a drawable; a multibuffered window
// also watches the page's overlay state.
DgaRecordHead* dgai_grab_window(Display* dpy, Drawable d, int token, bool multibuffered) {
    if (!dgai_winlist_add(token, dpy, d)) return nullptr;
    DgaWindow rec = dgai_win_grab_common(dpy, -1, token, 1);
    if (!rec) {
        dgai_winlist_free(dpy, d);
        return nullptr;
    }
    WinRecord* r = dgai_win_record(rec);
    r->display = dpy;
    r->window = d;
    r->multibuffered = multibuffered ? 1 : 0;
    if (multibuffered) {
        r->drawable.ovl_state_word = field32(r->page, wx::kOverlayState);
        r->drawable.ovl_update_word = field32(r->page, wx::kOverlayUpdate);
        r->drawable.ovl_state = static_cast<int>(load32(r->page, wx::kOverlayState));
        r->drawable.ovl_notify = nullptr;
        r->drawable.ovl_data = nullptr;
    }
    return rec;
}

// The client side of a drawable grab by type.
DgaRecordHead* dgai_grab_as_drawable(Display* dpy, Drawable d, int token, int type) {
    switch (type) {
        case kWindow:
            return dgai_grab_window(dpy, d, token, false);
        case kMultibuffered:
            return dgai_grab_window(dpy, d, token, true);
        case kPixmap:
            return dgai_grab_pixmap(dpy, d, token);
        default:
            return nullptr;
    }
}

}  // namespace
}  // namespace glanthe

extern "C" {

DgaRecordHead* XDgaGrabDrawable(Display* dpy, Drawable d) {
    glanthe::GlobalLock hold;
    int type = -1;
    int token = glanthe::dgai_grab_draw_request(dpy, d, &type);
    if (!token) return nullptr;
    DgaRecordHead* rec = glanthe::dgai_grab_as_drawable(dpy, d, token, type);
    if (!rec) glanthe::dgai_ungrab_draw_request(dpy, d);
    return rec;
}

int XDgaUnGrabDrawable(DgaRecordHead* record) {
    if (!record) return 0;
    glanthe::GlobalLock hold;
    // Only a record made by XDgaGrabDrawable is given back here; a plain grab's is not.
    if (record->kind == glanthe::kPixmapRecord) {
        glanthe::PixRecord* p = glanthe::dgai_pix_record(record);
        if (!p->as_drawable) return 0;
        Display* dpy = p->display;
        Drawable d = p->pixmap;
        dga_pix_ungrab(record);
        glanthe::dgai_pixlist_free(dpy, d);
        return glanthe::dgai_ungrab_draw_request(dpy, d);
    }
    if (record->kind != glanthe::kWindowRecord) return 0;
    glanthe::WinRecord* r = glanthe::dgai_win_record(record);
    if (!r->display || !r->drawable.active) return 0;
    Display* dpy = r->display;
    Drawable d = r->window;
    dgai_win_ungrab_common(record, 1, 1);
    glanthe::dgai_winlist_free(dpy, d);
    return glanthe::dgai_ungrab_draw_request(dpy, d);
}
}
