// The extension's requests: each is one X request built in Xlib's buffer with the display locked,
// answered by a 32-byte reply whose word at byte 8 is the result. Requests whose version condition
// fails, or made on a display without a record, answer 0 and send nothing.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xproto.h>

#include <cstring>
#include <initializer_list>
#include <new>

#include "glanthe_int.h"

namespace glanthe {
namespace {

// Counted in 4-byte words beyond the 32-byte header: 44 makes a 208-byte reply, of which 200 bytes
// follow byte 8, where the path text begins.
constexpr int kGetRetainedPathWords = 44;
constexpr int kXineramaWords = 107;
constexpr size_t kReplyHeader = 32;

// A reply with room for extra words; zeroed before every request so that a short reply leaves
// nothing of an earlier one.
template <int Extra>
struct ReplyBuffer {
    // Aligned because Xlib writes through this storage as an xReply; the accessors copy bytes out
    // instead of casting, so any offset works.
    alignas(8) unsigned char bytes[kReplyHeader + 4 * Extra];
    uint32_t word(size_t off) const {
        uint32_t v;
        std::memcpy(&v, bytes + off, 4);
        return v;
    }
    uint16_t half(size_t off) const {
        uint16_t v;
        std::memcpy(&v, bytes + off, 2);
        return v;
    }
    uint32_t length() const { return word(4); }  // extra words the server sent
};

// Sends one request and reads its reply; false when no reply came (an X error included: BadAccess
// and BadAlloc quietly, the others through the application's error handler).
template <int Extra>
bool dgai_round_trip(Display* dpy, int opcode, int minor, const uint32_t* args, int nargs,
                     ReplyBuffer<Extra>& reply) {
    std::memset(reply.bytes, 0, sizeof reply.bytes);
    // The lock spans both the request and the wait for its reply, so no other thread can put a
    // request between them.
    LockDisplay(dpy);
    // The size is the 4-byte request header plus the arguments: one argument makes 8 bytes. Xlib
    // fills in the opcode and the length, leaving the minor code and the arguments to be set here.
    auto* req = static_cast<unsigned char*>(
        _XGetRequest(dpy, static_cast<CARD8>(opcode), 4 + 4 * static_cast<size_t>(nargs)));
    if (!req) {
        UnlockDisplay(dpy);
        return false;
    }
    req[1] = static_cast<unsigned char>(minor);
    if (nargs > 0) std::memcpy(req + 4, args, 4 * static_cast<size_t>(nargs));
    // Extra is the number of words the buffer can take after the header; xTrue makes Xlib discard
    // what the server sends beyond that. A shorter reply still succeeds, so callers with extra
    // words check length() themselves.
    Status ok = _XReply(dpy, reinterpret_cast<xReply*>(reply.bytes), Extra, xTrue);
    UnlockDisplay(dpy);
    // Must follow the unlock: in synchronous mode this runs a handler that may take the display
    // lock itself.
    SyncHandle();
    return ok != 0;
}

// A request whose answer is the result word.
uint32_t simple(Display* dpy, const DisplayRecord* rec, int minor, const uint32_t* args,
                int nargs) {
    ReplyBuffer<0> reply;
    // A failed round trip and a zero result look the same to the caller; both mean the request was
    // not granted.
    if (!dgai_round_trip(dpy, rec->opcode, minor, args, nargs, reply)) return 0;
    return reply.word(8);
}

// Looks the record up (or makes it) and checks the version condition.
DisplayRecord* dgai_record_for(Display* dpy, bool make, int min_major_above) {
    DisplayRecord* rec = dgai_display_record(dpy, make);
    // The bound is exclusive: passing 2 requires major version 3 or later.
    if (!rec || rec->major <= min_major_above) return nullptr;
    return rec;
}
// Lies far below real major versions, so only a missing record fails the check.
constexpr int kAnyVersion = -1000000;

uint32_t dgai_simple_request(Display* dpy, bool make, int above, int minor,
                             std::initializer_list<uint32_t> args) {
    DisplayRecord* rec = dgai_record_for(dpy, make, above);
    if (!rec) return 0;
    // The argument list lives until the caller's full expression ends, which is after the reply
    // has arrived, so passing its pointer on is enough.
    return simple(dpy, rec, minor, args.begin(), static_cast<int>(args.size()));
}

uint32_t dgai_draw_grab(Display* dpy, int minor, Drawable d, int count) {
    // Held across the whole round trip, so the record lookup and the request are one step to other
    // holders of the global mutex.
    GlobalLock hold;
    return dgai_simple_request(dpy, false, 1, minor,
                               {static_cast<uint32_t>(d), static_cast<uint32_t>(count)});
}

int dgai_minor_of(const DisplayRecord* rec, int above, int newer, int older) {
    // Picks the request code for the server's version: with above 1, newer 11 and older 1, major 2
    // sends 11 and major 1 sends 1. A grab and its ungrab must use the same bound.
    return rec->major > above ? newer : older;
}

}  // namespace

int dgai_grab_draw_request(Display* dpy, Drawable d, int* type) {
    DisplayRecord* rec = dgai_record_for(dpy, true, 2);
    if (!rec) return 0;
    ReplyBuffer<0> reply;
    uint32_t arg = static_cast<uint32_t>(d);
    if (!dgai_round_trip(dpy, rec->opcode, 21, &arg, 1, reply)) return 0;
    uint32_t token = reply.word(8);
    // The type is written only for a non-zero token; on failure the caller's variable keeps its
    // old value.
    if (token && type) *type = static_cast<int>(reply.word(12));
    return static_cast<int>(token);
}

int dgai_ungrab_draw_request(Display* dpy, Drawable d) {
    return static_cast<int>(dgai_simple_request(dpy, false, 2, 22, {static_cast<uint32_t>(d)}));
}

}  // namespace glanthe

using glanthe::DisplayRecord;

extern "C" {

int XDgaQueryVersion(Display* dpy, int* major, int* minor) {
    if (!dpy) return 0;
    int opcode = 0, event = 0, error = 0;
    // Asks Xlib for the opcode directly instead of using a display record, so the version can be
    // queried on a display that has none.
    if (!XQueryExtension(dpy, "ORLEN_DGA", &opcode, &event, &error)) return 0;
    glanthe::ReplyBuffer<0> reply;
    if (!glanthe::dgai_round_trip(dpy, opcode, 18, nullptr, 0, reply)) return 0;
    // The result word is split here: major in the half at byte 8, minor in the half at byte 10.
    if (major) *major = reply.half(8);
    if (minor) *minor = reply.half(10);
    return 1;
}

int XDgaGrabWindow(Display* dpy, Window win) {
    DisplayRecord* rec = glanthe::dgai_record_for(dpy, true, glanthe::kAnyVersion);
    if (!rec) return 0;
    uint32_t arg = static_cast<uint32_t>(win);
    uint32_t token = glanthe::simple(dpy, rec, glanthe::dgai_minor_of(rec, 1, 11, 1), &arg, 1);
    // The server's grab comes first because the list entry needs its token. If the entry cannot be
    // added, the grab is undone with the matching ungrab request, so the server does not keep a
    // grab this side has no record of.
    if (token && !glanthe::dgai_winlist_add(static_cast<int>(token), dpy, win)) {
        glanthe::simple(dpy, rec, glanthe::dgai_minor_of(rec, 1, 12, 2), &arg, 1);
        return 0;
    }
    return static_cast<int>(token);
}

int XDgaUnGrabWindow(Display* dpy, Window win) {
    DisplayRecord* rec = glanthe::dgai_record_for(dpy, false, glanthe::kAnyVersion);
    if (!rec) return 0;
    uint32_t arg = static_cast<uint32_t>(win);
    uint32_t result = glanthe::simple(dpy, rec, glanthe::dgai_minor_of(rec, 1, 12, 2), &arg, 1);
    // The local entry goes only after the server has agreed. A 0 can therefore also mean that the
    // server released the window but the list could not free it.
    if (result && !glanthe::dgai_winlist_free(dpy, win)) return 0;
    return static_cast<int>(result);
}

int XDgaGrabColormap(Display* dpy, Colormap cmap) {
    glanthe::GlobalLock hold;
    DisplayRecord* rec = glanthe::dgai_record_for(dpy, true, glanthe::kAnyVersion);
    if (!rec) return 0;
    uint32_t arg = static_cast<uint32_t>(cmap);
    // Colormaps switch codes at major 3, where windows switch at 2: major 2 still sends 3 here. No
    // client-side list is kept, so the token is returned as it came.
    return static_cast<int>(
        glanthe::simple(dpy, rec, glanthe::dgai_minor_of(rec, 2, 13, 3), &arg, 1));
}

int XDgaUnGrabColormap(Display* dpy, Colormap cmap) {
    glanthe::GlobalLock hold;
    DisplayRecord* rec = glanthe::dgai_record_for(dpy, false, glanthe::kAnyVersion);
    if (!rec) return 0;
    uint32_t arg = static_cast<uint32_t>(cmap);
    return static_cast<int>(
        glanthe::simple(dpy, rec, glanthe::dgai_minor_of(rec, 2, 14, 4), &arg, 1));
}

// The four draw grabs differ only in their minor code; each needs major 2 or later and an existing
// display record, since none is made for them.
int XDgaDrawGrabWids(Display* dpy, Drawable d, int count) {
    return static_cast<int>(glanthe::dgai_draw_grab(dpy, 5, d, count));
}
int XDgaDrawGrabFCS(Display* dpy, Drawable d, int count) {
    return static_cast<int>(glanthe::dgai_draw_grab(dpy, 8, d, count));
}
int XDgaDrawGrabZbuf(Display* dpy, Drawable d, int count) {
    return static_cast<int>(glanthe::dgai_draw_grab(dpy, 9, d, count));
}
int XDgaDrawGrabStereo(Display* dpy, Drawable d, int count) {
    return static_cast<int>(glanthe::dgai_draw_grab(dpy, 10, d, count));
}
// This name and the three after it are plain aliases of the draw grabs and accept the same
// drawables.
int XDgaGrabWids(Display* dpy, Drawable d, int count) {
    return XDgaDrawGrabWids(dpy, d, count);
}
int XDgaGrabFCS(Display* dpy, Drawable d, int count) {
    return XDgaDrawGrabFCS(dpy, d, count);
}
int XDgaGrabZbuf(Display* dpy, Drawable d, int count) {
    return XDgaDrawGrabZbuf(dpy, d, count);
}
int XDgaGrabStereo(Display* dpy, Drawable d, int count) {
    return XDgaDrawGrabStereo(dpy, d, count);
}

int XDgaGrabBuffers(Display* dpy, Window win, int count) {
    return static_cast<int>(glanthe::dgai_simple_request(
        dpy, false, 1, 6, {static_cast<uint32_t>(win), static_cast<uint32_t>(count)}));
}
int XDgaUnGrabBuffers(Display* dpy, Window win) {
    return static_cast<int>(
        glanthe::dgai_simple_request(dpy, false, 1, 7, {static_cast<uint32_t>(win)}));
}
int XDgaGrabRetainedWindow(Display* dpy, Window win) {
    return static_cast<int>(
        glanthe::dgai_simple_request(dpy, false, 2, 15, {static_cast<uint32_t>(win)}));
}
int XDgaUnGrabRetainedWindow(Display* dpy, Window win) {
    return static_cast<int>(
        glanthe::dgai_simple_request(dpy, false, 2, 16, {static_cast<uint32_t>(win)}));
}

// The caller's buffer must hold DGA_RETAINED_PATH_SIZE bytes. It is written only on success, so a
// 0 leaves it untouched.
int XDgaGetRetainedPath(Display* dpy, Window win, char* path) {
    DisplayRecord* rec = glanthe::dgai_record_for(dpy, false, 2);
    if (!rec || !path) return 0;
    glanthe::ReplyBuffer<glanthe::kGetRetainedPathWords> reply;
    uint32_t arg = static_cast<uint32_t>(win);
    if (!glanthe::dgai_round_trip(dpy, rec->opcode, 17, &arg, 1, reply)) return 0;
    // Fewer words than asked for leave the rest of the buffer as it was: nothing to trust.
    if (reply.length() < glanthe::kGetRetainedPathWords) return 0;
    const char* text = reinterpret_cast<const char*>(reply.bytes + 8);
    // The terminator must lie within the size callers provide; that bounds the copy below, which
    // takes the text and its terminator and nothing after it.
    const void* nul = std::memchr(text, '\0', DGA_RETAINED_PATH_SIZE);
    if (!nul) return 0;
    std::memcpy(path, text, static_cast<size_t>(static_cast<const char*>(nul) - text) + 1);
    return 1;
}

int XDgaGrabPixmap(Display* dpy, Pixmap pix) {
    DisplayRecord* rec = glanthe::dgai_record_for(dpy, true, 2);
    if (!rec) return 0;
    uint32_t arg = static_cast<uint32_t>(pix);
    uint32_t token = glanthe::simple(dpy, rec, 19, &arg, 1);
    // Works like the window grab: when the list cannot take the pixmap, request 20 gives the
    // server's grab back before 0 is returned.
    if (token && !glanthe::dgai_pixlist_add(static_cast<int>(token), dpy, pix)) {
        glanthe::simple(dpy, rec, 20, &arg, 1);
        return 0;
    }
    return static_cast<int>(token);
}

int XDgaUnGrabPixmap(Display* dpy, Pixmap pix) {
    DisplayRecord* rec = glanthe::dgai_record_for(dpy, false, 2);
    if (!rec) return 0;
    uint32_t arg = static_cast<uint32_t>(pix);
    // The server is asked first and the list is touched only if it agrees, so a refused ungrab
    // leaves the pixmap listed.
    uint32_t result = glanthe::simple(dpy, rec, 20, &arg, 1);
    if (result && !glanthe::dgai_pixlist_free(dpy, pix)) return 0;
    return static_cast<int>(result);
}

int XDgaGrabABuffers(Display* dpy, Window win, int kind, int flag) {
    return static_cast<int>(glanthe::dgai_simple_request(
        dpy, false, 1, 23,
        {static_cast<uint32_t>(win), static_cast<uint32_t>(kind), static_cast<uint32_t>(flag)}));
}
int XDgaUnGrabABuffers(Display* dpy, Window win, int kind) {
    // The third word is a fixed 0, which keeps this request the same length as the matching grab.
    return static_cast<int>(glanthe::dgai_simple_request(
        dpy, false, 1, 24, {static_cast<uint32_t>(win), static_cast<uint32_t>(kind), 0u}));
}

int XDgaGetXineramaInfo(Display* dpy, XID id, DgaXineramaInfo* info) {
    DisplayRecord* rec = glanthe::dgai_record_for(dpy, true, glanthe::kAnyVersion);
    if (!rec || !info) return 0;
    // This reply takes 460 bytes and is kept on the heap; when the allocation fails, nothing is
    // sent.
    auto* reply = new (std::nothrow) glanthe::ReplyBuffer<glanthe::kXineramaWords>;
    if (!reply) return 0;
    uint32_t arg = static_cast<uint32_t>(id);
    int ok = 0;
    // A reply shorter than asked for counts as failure, so info is either filled completely or
    // left alone.
    if (glanthe::dgai_round_trip(dpy, rec->opcode, 25, &arg, 1, *reply) &&
        reply->length() >= glanthe::kXineramaWords) {
        // The id is the one asked about, not one read from the reply; the data starts at byte 12,
        // after the result word.
        info->id = arg;
        std::memcpy(info->data, reply->bytes + 12, sizeof info->data);
        ok = 1;
    }
    delete reply;
    return ok;
}
}
