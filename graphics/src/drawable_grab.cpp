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
DgaRecordHead* grab_pixmap(Display* dpy, Drawable d, int token) {
    if (!pixlist_add(token, dpy, d)) return nullptr;
    DgaPixmap rec = dga_pix_grab(token, d);
    if (!rec) {
        pixlist_free(dpy, d);
        return nullptr;
    }
    PixRecord* p = pix_record(rec);
    p->display = dpy;
    p->pixmap = d;
    p->as_drawable = true;
    return rec;
}

// The client side of a drawable grab by type. The window and multibuffered-window forms come with
// the drawable support; until then only pixmaps can be completed.
DgaRecordHead* grab_as_drawable(Display* dpy, Drawable d, int token, int type) {
    if (type == kPixmap) return grab_pixmap(dpy, d, token);
    return nullptr;
}

}  // namespace
}  // namespace glanthe

extern "C" {

DgaRecordHead* XDgaGrabDrawable(Display* dpy, Drawable d) {
    glanthe::GlobalLock hold;
    int type = -1;
    int token = glanthe::grab_draw_request(dpy, d, &type);
    if (!token) return nullptr;
    DgaRecordHead* rec = glanthe::grab_as_drawable(dpy, d, token, type);
    if (!rec) glanthe::ungrab_draw_request(dpy, d);
    return rec;
}

int XDgaUnGrabDrawable(DgaRecordHead* record) {
    if (!record) return 0;
    glanthe::GlobalLock hold;
    // Only a record made by XDgaGrabDrawable is given back here; a plain grab's is not.
    if (record->kind == 1) {
        glanthe::PixRecord* p = glanthe::pix_record(record);
        if (!p->as_drawable) return 0;
        Display* dpy = p->display;
        Drawable d = p->pixmap;
        dga_pix_ungrab(record);
        glanthe::pixlist_free(dpy, d);
        return glanthe::ungrab_draw_request(dpy, d);
    }
    if (record->kind != 0) return 0;
    glanthe::WinRecord* r = glanthe::win_record(record);
    if (!r->display || !r->drawable.active) return 0;
    Display* dpy = r->display;
    Drawable d = r->window;
    dgai_win_ungrab_common(record, 1, 1);
    return glanthe::ungrab_draw_request(dpy, d);
}
}
