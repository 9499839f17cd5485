// The generic drawable grab: one request (21) grabs a window, multibuffered window or pixmap and
// tells which; the client side then grabs it as a drawable. A grab the client side cannot finish
// is given back to the server with request 22.
#include "glanthe_int.h"
#include "win_record.h"

namespace glanthe {
namespace {

// The client side of a drawable grab by type. The window, multibuffered-window and pixmap forms
// come with the drawable and shared-pixmap support; until then no type can be completed.
DgaRecordHead* grab_as_drawable(Display*, Drawable, int /*token*/, int /*type*/) {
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
    // Only a record made by XDgaGrabDrawable knows its display; a plain grab's does not.
    if (record->kind != 0) return 0;
    glanthe::WinRecord* r = glanthe::win_record(record);
    if (!r->display || !r->drawable.active) return 0;
    Display* dpy = r->display;
    Drawable d = r->window;
    dgai_win_ungrab_common(record, 1, 1);
    return glanthe::ungrab_draw_request(dpy, d);
}
}
