/* Direct graphics access for X clients: grab a window, pixmap or colormap through the X server's
 * graphics-access extension, map what the server publishes for it, and lock against the server
 * before drawing into the frame buffer, a retained window, a shared pixmap or colormap entries.
 * Link with -lglanthe -lX11. */
#ifndef GLANTHE_H
#define GLANTHE_H

#include <X11/Xlib.h>
#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library state --------------------------------------------------------------------------- */

/* The client's version; -1 until dga_init_version sets it, and no grab succeeds before then. */
extern int _dga_client_version;
/* Always 1: every process on this system may run threads. */
extern int dgaThreaded;
/* Per-window locking through the node mutexes is on (read it with an atomic load). */
extern int dgaMTOn;
/* Guards grabs, the library's lists and colormaps; recursive. */
extern pthread_mutex_t dgaGlobalMutex;
/* Guards the shared pixmaps; recursive, it is every pixmap record's mutex. */
extern pthread_mutex_t dgaGlobalPixmapMutex;

/* Stores the client version when it is 0 or more and clears dgaMTOn. Call it before any grab. */
void dga_init_version(int clientVersion);

/* ---- The record of a grabbed window ------------------------------------------------------------
 * Its leading members are read and written by the client's drawing code (use dga_record_lock and
 * dga_record_unlock below, or the same steps of your own); the rest of the record is private. */
typedef struct dga_record_head DgaRecordHead;
typedef DgaRecordHead* DgaWindow;

/* Runs a changed record's update; index is -1 for a window itself. */
typedef int (*DgaUpdateFunc)(DgaRecordHead* record, short index);
typedef void (*DgaUnlockFunc)(DgaRecordHead* record);

struct dga_record_head {
    int kind;                          /* 0 window, 1 pixmap */
    uint32_t last_change;              /* change counter seen by the last update */
    volatile uint32_t* change_counter; /* the server's change counter */
    int lock_depth;                    /* nesting of dga_record_lock */
    volatile int* lock_page;           /* 1 written here takes the lock (null: no lock pages) */
    volatile int* unlock_page;         /* 0 written here releases it (null: no lock pages) */
    pthread_mutex_t* mutex;            /* the grabbed token's mutex */
    DgaUnlockFunc unlock;              /* run after every unlock, when set */
    DgaUpdateFunc update;              /* run by the outermost lock when the counter moved */
};

/* Takes the record's lock; the outermost lock brings the record up to date with the server. */
static inline void dga_record_lock(DgaRecordHead* r) {
    if (__atomic_load_n(&dgaMTOn, __ATOMIC_ACQUIRE) && r->mutex) pthread_mutex_lock(r->mutex);
    if (r->lock_depth++ == 0) {
        if (r->lock_page) *r->lock_page = 1;
        if (r->update && *r->change_counter != r->last_change) r->update(r, -1);
    }
}

/* Releases the record's lock; the outermost unlock lets the server change the window again. */
static inline void dga_record_unlock(DgaRecordHead* r) {
    if (--r->lock_depth == 0 && r->unlock_page) *r->unlock_page = 0;
    if (r->unlock) r->unlock(r);
}

/* ---- Extension requests
 * -------------------------------------------------------------------------- Each answers the
 * server's result word (a token for grabs), or 0 when the display has no direct graphics access,
 * the server's extension version is too old for the request, or the server refused it. */
int XDgaQueryVersion(Display* dpy, int* major, int* minor);
int XDgaGrabWindow(Display* dpy, Window win);
int XDgaUnGrabWindow(Display* dpy, Window win);
int XDgaGrabColormap(Display* dpy, Colormap cmap);
int XDgaUnGrabColormap(Display* dpy, Colormap cmap);
int XDgaDrawGrabWids(Display* dpy, Drawable d, int count);
int XDgaDrawGrabFCS(Display* dpy, Drawable d, int count);
int XDgaDrawGrabZbuf(Display* dpy, Drawable d, int count);
int XDgaDrawGrabStereo(Display* dpy, Drawable d, int count);
int XDgaGrabWids(Display* dpy, Drawable d, int count);   /* same as XDgaDrawGrabWids */
int XDgaGrabFCS(Display* dpy, Drawable d, int count);    /* same as XDgaDrawGrabFCS */
int XDgaGrabZbuf(Display* dpy, Drawable d, int count);   /* same as XDgaDrawGrabZbuf */
int XDgaGrabStereo(Display* dpy, Drawable d, int count); /* same as XDgaDrawGrabStereo */
int XDgaGrabBuffers(Display* dpy, Window win, int count);
int XDgaUnGrabBuffers(Display* dpy, Window win);
int XDgaGrabRetainedWindow(Display* dpy, Window win);
int XDgaUnGrabRetainedWindow(Display* dpy, Window win);
/* Size of the buffer XDgaGetRetainedPath fills: the longest path the server can send, with its NUL.
 */
#define DGA_RETAINED_PATH_SIZE 200
/* Copies the directory of the window's retained file into path, which must hold
 * DGA_RETAINED_PATH_SIZE bytes; 1, or 0 (path untouched) when the server sent no terminated text.
 */
int XDgaGetRetainedPath(Display* dpy, Window win, char* path);
int XDgaGrabPixmap(Display* dpy, Pixmap pix);
int XDgaUnGrabPixmap(Display* dpy, Pixmap pix);
int XDgaGrabABuffers(Display* dpy, Window win, int kind, int flag);
int XDgaUnGrabABuffers(Display* dpy, Window win, int kind);

/* What XDgaGetXineramaInfo fills: the identifier asked for, then the server's 420 bytes. */
typedef struct DgaXineramaInfo {
    uint32_t id;
    unsigned char data[420];
} DgaXineramaInfo;
int XDgaGetXineramaInfo(Display* dpy, XID id, DgaXineramaInfo* info);

/* Grabs a window, multibuffered window or pixmap by its X identifier; the record, or null. */
DgaRecordHead* XDgaGrabDrawable(Display* dpy, Drawable d);
/* Ungrabs what XDgaGrabDrawable grabbed; the server's result word. */
int XDgaUnGrabDrawable(DgaRecordHead* record);

/* Whether the library holds a window grabbed under the token (non-null), with its display and
 * window; and whether it holds the pixmap, with its display. The pointer is only a yes. */
const void* _dga_is_X_window(int token, Display** dpy, Window* win);
const void* _dga_is_X_pixmap(Pixmap pix, Display** dpy);

/* ---- Window grab --------------------------------------------------------------------------------
 */

/* Grabs the window the server published under token (from XDgaGrabWindow). deviceFd is an open
 * frame-buffer device, or -1 to open the one the server names. The record, or null. */
DgaWindow dga_win_grab(int deviceFd, int token);
/* Releases the record; closeDevice also closes the device descriptor with the last record. */
void dga_win_ungrab(DgaWindow win, int closeDevice);
/* The common bodies of the plain and drawable forms. */
DgaWindow dgai_win_grab_common(Display* dpy, int deviceFd, int token, int asDrawable);
void dgai_win_ungrab_common(DgaWindow win, int closeDevice, int asDrawable);
/* 1 when another record of the same list holds the window's token. */
int dgai_win_check_multiple_grab(DgaWindow win, int asDrawable);

/* Inquiries; call them with the window locked where the answer must match the drawing. */
void* dga_win_clipinfo(DgaWindow win); /* the clip list, or the one rectangle; null: empty */
char* dga_win_fbname(DgaWindow win);   /* the frame-buffer device path */
int dga_win_clipchg(DgaWindow win);    /* 1 once per clip change */
int dga_win_curschg(DgaWindow win);    /* 1 once per cursor change */
int dga_win_rtnchg(DgaWindow win);     /* 1 once per change of the retained contents */
int dga_win_devfd(DgaWindow win);
int dga_win_bbox(DgaWindow win, int* x, int* y, int* width, int* height); /* answers the height */
int dga_win_singlerect(DgaWindow win);
int dga_win_empty(DgaWindow win); /* 0x80 when the window is fully clipped, else 0 */
unsigned char dga_win_depth(DgaWindow win);
unsigned short dga_win_borderwidth(DgaWindow win);
int dga_win_obscured(DgaWindow win);    /* 1 when the clip is one rectangle equal to the box */
int dgai_win_visibility(DgaWindow win); /* 0 unobscured, 1 partly, 2 fully clipped */
int dga_win_cursactive(DgaWindow win);
void* dga_win_dbinfop(DgaWindow win);
void* dga_win_widinfop(DgaWindow win);
void* dga_win_bboxinfop(DgaWindow win);
void dga_win_set_client_infop(DgaWindow win, void* info);
void* dga_win_get_client_infop(DgaWindow win);

/* The software cursor as dga_win_cursupdate hands it to the callback. */
typedef struct DgaCursorImage {
    int width;
    int height;
    int depth;
    uint32_t word;    /* the first word of the server's image record */
    const void* data; /* the image bytes in the cursor page */
} DgaCursorImage;
typedef void (*DgaCursorCallback)(void* data, DgaWindow win, int x, int y,
                                  const DgaCursorImage* image);
/* When the server asks for the cursor to be taken down: runs callback if the cursor overlaps the
 * window, then tells the server it is down. 1 when the callback ran, else 0. */
int dga_win_cursupdate(DgaWindow win, DgaCursorCallback callback, void* data);

/* ---- Double buffering -------------------------------------------------------------------------
 * The page's buffer fields (dga_win_dbinfop) name the buffer count and the read, write and
 * displayed buffers; display switches can be paced by the frame buffer's vertical retrace. */

/* Waits for one retrace; a negative answer ends the wait as failed. */
typedef int (*DgaDbWaitFunc)(DgaWindow win);
/* Runs around a buffer switch with the caller's data and the buffer index. */
typedef void (*DgaDbCallback)(void* data, DgaWindow win, int buffer);
/* Whether the switch the caller waits for is done (non-zero). */
typedef int (*DgaDbDoneFunc)(DgaWindow win);

/* Asks the server for bufferCount buffers. With retraceCounter (a counter the caller mapped), the
 * display switches are paced by it through wait; without, they are not paced. Out-of-range buffer
 * indices in the page are reset (display 0, read and write 1). 1 when double buffering is held
 * (also when it was already), 0 when the server refused it. */
int dga_db_grab(DgaWindow win, int bufferCount, DgaDbWaitFunc wait, unsigned int* retraceCounter);
/* Gives the buffers back to the server; its result word (1 when not held, 0 for no window). */
int dga_db_ungrab(DgaWindow win);
/* Takes double buffering without a request, paced by the device's own retrace counter: 0 when
 * held (also when it was already), 1 when the page has fewer than 2 buffers or the device has no
 * retrace counter. */
int dga_db_access(DgaWindow win);
/* Lets double buffering go on the client side (a retrace page mapped by dga_db_access is
 * unmapped); 0. */
int dga_db_release(DgaWindow win);
/* With the window locked: callback (when given), then the page's write index becomes buffer. 0. */
int dga_db_write(DgaWindow win, int buffer, DgaDbCallback callback, void* data);
/* With the window locked: the page's read index becomes buffer, then callback (when given). 0. */
int dga_db_read(DgaWindow win, int buffer, DgaDbCallback callback, void* data);
/* Waits until the interval has passed since the last switch, runs callback (when given) and
 * displays buffer. 0. Call it with the window locked. */
int dga_db_display(DgaWindow win, int buffer, DgaDbCallback callback, void* data);
/* Sets the retraces between display switches from milliseconds at the page's refresh rate (66 Hz
 * when the page gives none); answers the interval, at least 1. */
int dga_db_interval(DgaWindow win, int milliseconds);
/* Waits while fewer than interval retraces passed since the last switch: 0, or -1 when the wait
 * function failed. 0 at once without a retrace counter or wait function. */
int dga_db_interval_wait(DgaWindow win);
/* 1 when the interval has passed (or nothing paces the switches), else 0. */
int dga_db_interval_check(DgaWindow win);
int dga_db_write_inquire(DgaWindow win);   /* the page's write index */
int dga_db_read_inquire(DgaWindow win);    /* the page's read index */
int dga_db_display_inquire(DgaWindow win); /* the page's display index */
/* 1 when a retrace passed since the last switch, or wait is set and one was waited for; else 0. */
int dga_db_display_complete(DgaWindow win, int wait);
/* done's answer once non-zero, waiting for retraces between the questions when wait is set; 1
 * without a wait function, -1 when the wait failed. */
int dga_db_display_done(DgaWindow win, int wait, DgaDbDoneFunc done);
/* Maps the device's retrace counter; its address, or null when the device has none. */
unsigned int* dga_vrt_access(int deviceFd);
void dga_vrt_release(unsigned int* counter);

/* ---- Retained windows ---------------------------------------------------------------------------
 * A window with backing store can have its off-screen contents grabbed: the server keeps them in a
 * file of its own, mapped here as a header page and a pixel area. The grab functions answer -1 for
 * success and 0 for failure. */
int dga_rtn_grab(DgaWindow win);
int dga_rtn_ungrab(DgaWindow win);
int dgai_rtn_ungrab_common(DgaWindow win, int asDrawable);
/* Maps (or unmaps) the retained file; -1 on success, 0 on failure. */
int _dga_rtn_map(DgaWindow win);
int _dga_rtn_unmap(DgaWindow win);
int dga_rtn_active(DgaWindow win); /* -1 while mapped, else 0 */
/* 0 when the pixels are not cached, 1 when cached as before, 2 once after the cache changed. */
int dga_rtn_cached(DgaWindow win);
void* dga_rtn_devinfo(DgaWindow win);  /* null when not mapped or the server's offset is bad */
void* dga_rtn_devinfop(DgaWindow win); /* the same */
/* The device type byte and name (a copy in the record); 1, or 0 with 0 and null when not mapped.
 */
int dga_rtn_devtype(DgaWindow win, char* type, char** name);
/* Width, height and line bytes; 1, or 0 with zeros when not mapped. */
int dga_rtn_dimensions(DgaWindow win, short* width, short* height, int* lineBytes);
int dga_rtn_bitsperpixel(DgaWindow win);
void* dga_rtn_pixels(DgaWindow win); /* the pixel area, or null when not mapped */

/* ---- Shared pixmaps -----------------------------------------------------------------------------
 * Pixmaps the server keeps in shared files (several to a file, mapped once per file). A pixmap
 * record's leading members are those of DgaRecordHead (kind 1); it locks through the window-lock
 * device and dgaGlobalPixmapMutex like a window record. */
typedef DgaRecordHead* DgaPixmap;

/* Called with the record, the member (-1 for a pixmap or window itself), the caller's data and the
 * reason of a site change: 1 first visit, 2 gone, 3 lock subject changed, 4 cache changed, 5 set
 * changed. */
typedef void (*DgaSiteNotifyFunc)(DgaRecordHead* record, int member, void* data, int reason);

/* Grabs the pixmap the server published under token (from XDgaGrabPixmap); the record, or null. */
DgaPixmap dga_pix_grab(int token, Pixmap pix);
void dga_pix_ungrab(DgaPixmap pix);
int dga_pix_cachechg(DgaPixmap pix); /* 1 once per change of the cache counter */
int dga_pix_cached(DgaPixmap pix);   /* 1 once per change of the held-by-device byte */
char* dga_pix_devname(DgaPixmap pix);
void* dga_pix_pixels(DgaPixmap pix);
int dga_pix_linebytes(DgaPixmap pix);
unsigned char dga_pix_depth(DgaPixmap pix);
void* dga_pix_devinfo(DgaPixmap pix);

/* The pixmap half of the drawable interface; a pixmap that no longer exists answers as empty. */
Display* dgai_pix_display(DgaPixmap pix);
char* dgai_pix_devname(DgaPixmap pix);
int dgai_pix_devfd(DgaPixmap pix);
int dgai_pix_depth(DgaPixmap pix);
void dgai_pix_set_client_infop(DgaPixmap pix, void* info);
void* dgai_pix_get_client_infop(DgaPixmap pix);
void* dgai_pix_devinfo(DgaPixmap pix);
int dgai_pix_devinfochg(DgaPixmap pix);
int dgai_pix_sitechg(DgaPixmap pix, int* reason);
void dgai_pix_sitesetnotify(DgaPixmap pix, DgaSiteNotifyFunc function, void* data);
void dgai_pix_sitegetnotify(DgaPixmap pix, DgaSiteNotifyFunc* function, void** data);
int dgai_pix_site(DgaPixmap pix); /* 0 gone, 1 held by the device, 2 in the file */
void* dgai_pix_address(DgaPixmap pix);
int dgai_pix_linebytes(DgaPixmap pix);
int dgai_pix_bitsperpixel(DgaPixmap pix);
int dgai_pix_clipchg(DgaPixmap pix);
int dgai_pix_bbox(DgaPixmap pix, int* x, int* y, int* width, int* height); /* the height */
int dgai_pix_empty(DgaPixmap pix);
/* The pixmap's one-rectangle clip (lowest y, highest y, lowest x, highest x, 0x8001, 0x8000 as
 * 16-bit values), held in the record; null when empty. */
void* dgai_pix_clipinfo(DgaPixmap pix);

/* ---- Ancillary buffers
 * --------------------------------------------------------------------------- A window may have
 * ancillary buffers of five kinds (0 to 4), each in a file the window's page names: a header and
 * the data. The client writes two addresses of its own into the file's header as 8-byte pointers:
 * the owning record at bytes 0-7 and the data address at bytes 308-315. The library never reads
 * them back. Call these with the window locked. */
typedef struct dga_ancillary_buffer* DgaBuffer;

/* The buffer of the kind for a window record: the one held already, one another record grabbed
 * (shared: its grab count goes up), or one the server grants (XDgaGrabABuffers). With flag 1 a
 * granted buffer whose file cannot be mapped is still returned, without a mapping. Null for a
 * pixmap record, a window the client did not grab from the server or a kind outside 0 .. 4. */
DgaBuffer dga_draw_grab_buffer(DgaRecordHead* record, int kind, int flag);
/* Gives back a buffer of the kind that the record does not hold mapped: for a buffer in the
 * file (site 2) its grab count goes down (answer 1), else the server is asked (its answer). 0 when
 * the record holds the kind mapped, the file cannot be mapped or the record cannot grab. */
int dga_draw_ungrab_buffer(DgaRecordHead* record, int kind);
/* Brings the buffers up to date with the page and lists the mapped ones (kinds 4, 0, 1, 2, 3) in
 * an array held in the record; their number. */
int dga_draw_get_buffers(DgaRecordHead* record, DgaBuffer** buffers);
/* 1 when the record's page has a buffer generation other than 0. */
int dga_draw_bufferchg(DgaRecordHead* record);
/* Calls function(record) when given; then, when the page names a kind-4 buffer and its swap flag
 * is set, counts a swap in the page. */
void dga_draw_buffer_swap(DgaRecordHead* record, void (*function)(DgaRecordHead*));
/* With a kind-4 buffer and the swap flag: 1 once per change of the page's swap counter, else 0. */
int dga_draw_swap_check(DgaRecordHead* record);
/* The buffer's header, after the buffers were brought up to date with the page: type (-1 for none
 * or no mapping), site (2: the data is in the file; 0 for none), site change (1 and the reason,
 * which is cleared, for site 2), data address, line bytes and bits per pixel (site 2 only). */
int dga_buffer_type(DgaBuffer buffer);
int dga_buffer_site(DgaBuffer buffer);
int dga_buffer_sitechg(DgaBuffer buffer, int* reason);
void* dga_buffer_address(DgaBuffer buffer);
int dga_buffer_linebytes(DgaBuffer buffer);
int dga_buffer_bitsperpixel(DgaBuffer buffer);

/* ---- Drawables ----------------------------------------------------------------------------------
 * A record from XDgaGrabDrawable describes a window (type 0), a pixmap (type 1) or a multibuffered
 * window (type 2) and is used through the dga_draw_* functions below. A window record draws into
 * its current member: the window itself (-1), one of up to 16 buffers (0 to 15; a viewable buffer
 * is the window, a non-viewable one a shared pixmap), or none yet (-2, before its first update).
 * The record's update (run by dga_record_lock) reports what changed as change flags: 0x01 clip,
 * 0x02 cursor, 0x04 retained contents, 0x08 cache, 0x10 gone, 0x20 buffer set, 0x40 current member,
 * 0x80 site, 0x100 device information, 0x200 overlay state. A record whose drawable is gone answers
 * as empty. */

/* Called with the record, the caller's data and the set change: 1 a set appeared, 2 it went away,
 * 3 it was replaced. */
typedef void (*DgaMbNotifyFunc)(DgaRecordHead* record, void* data, int kind);
/* Called with the record, the buffer it now renders into and the caller's data. */
typedef void (*DgaRendBufNotifyFunc)(DgaRecordHead* record, int buffer, void* data);
/* Called with the record, the caller's data and the new overlay state. */
typedef void (*DgaOvlNotifyFunc)(DgaRecordHead* record, void* data, int state);

/* The drawable update of window records: the change flags for the member index, or 0 when another
 * thread already did the work. */
int dgai_mbsmemb_update(DgaRecordHead* record, short index);
int dgai_win_update(DgaRecordHead* record, short index);
int dgai_mbuf_update(DgaRecordHead* record, short index);
/* The record's unlock callback: releases the token's mutex while per-window locking is on. */
void dgai_unlock(DgaRecordHead* record);
/* The buffer set of a window record (opaque): made from the window's page, shared by reference. */
typedef struct dga_mbufset* DgaMbufset;
DgaMbufset dgai_mbufset_create(DgaRecordHead* record);
void dgai_mbufset_incref(DgaMbufset set);
void dgai_mbufset_decref(DgaMbufset set); /* the last reference destroys the set */
void dgai_mbufset_destroy(DgaMbufset set);
/* Builds the record's set at grab time: 1 when made or when the page has none, else 0. */
int dgai_win_initMbufset(DgaRecordHead* record);

/* Identity (no lock taken). */
Display* dga_draw_display(DgaRecordHead* record);
Drawable dga_draw_id(DgaRecordHead* record);
int dga_draw_type(DgaRecordHead* record); /* 0 window, 1 pixmap, 2 multibuffered window */
char* dga_draw_devname(DgaRecordHead* record);
int dga_draw_devfd(DgaRecordHead* record);
int dga_draw_depth(DgaRecordHead* record);
/* Members and sites (these hold dgaGlobalMutex). */
void dga_draw_set_client_infop(DgaRecordHead* record, void* info);
void* dga_draw_get_client_infop(DgaRecordHead* record);
int dga_draw_devinfochg(DgaRecordHead* record); /* 1 once per device-information change */
void* dga_draw_devinfo(DgaRecordHead* record);
int dga_draw_sitechg(DgaRecordHead* record, int* reason); /* 1 once per site change */
void dga_draw_sitesetnotify(DgaRecordHead* record, DgaSiteNotifyFunc function, void* data);
void dga_draw_sitegetnotify(DgaRecordHead* record, DgaSiteNotifyFunc* function, void** data);
int dga_draw_site(DgaRecordHead* record);      /* 0 none, 1 on the device, 2 in the file */
void* dga_draw_address(DgaRecordHead* record); /* pixels in the file, else null */
int dga_draw_linebytes(DgaRecordHead* record);
int dga_draw_bitsperpixel(DgaRecordHead* record);
/* Clip and geometry. */
int dga_draw_clipchg(DgaRecordHead* record);
int dga_draw_bbox(DgaRecordHead* record, int* x, int* y, int* width, int* height);
int dga_draw_visibility(DgaRecordHead* record);
int dga_draw_empty(DgaRecordHead* record);
void* dga_draw_clipinfo(DgaRecordHead* record);
int dga_draw_singlerect(DgaRecordHead* record);
int dga_draw_obscured(DgaRecordHead* record);
int dga_draw_borderwidth(DgaRecordHead* record);
/* Takes the software cursor down through dga_win_cursupdate when it moved; 1 when callback ran. */
int dga_draw_curshandle(DgaRecordHead* record, DgaCursorCallback callback, void* data);
/* Retained contents, for a window record drawing into the window; otherwise 0 (1 for rtnchg). */
int dga_draw_rtngrab(DgaRecordHead* record);
int dga_draw_rtnungrab(DgaRecordHead* record);
int dga_draw_rtnchg(DgaRecordHead* record);
int dga_draw_rtnactive(DgaRecordHead* record);
int dga_draw_rtncached(DgaRecordHead* record);
void* dga_draw_rtndevinfop(DgaRecordHead* record);
void* dga_draw_rtndevinfo(DgaRecordHead* record); /* the same */
int dga_draw_rtndevtype(DgaRecordHead* record, char* type, char** name);
int dga_draw_rtndimensions(DgaRecordHead* record, short* width, short* height, int* lineBytes);
int dga_draw_rtnbitsperpixel(DgaRecordHead* record);
void* dga_draw_rtnpixels(DgaRecordHead* record);
void* dga_draw_widinfop(DgaRecordHead* record);
/* Buffer sets and overlays (no lock taken). */
int dga_draw_mbchg(DgaRecordHead* record, int* kind); /* 1 once per set change, with its kind */
void dga_draw_mbsetnotify(DgaRecordHead* record, DgaMbNotifyFunc function, void* data);
void dga_draw_mbgetnotify(DgaRecordHead* record, DgaMbNotifyFunc* function, void** data);
int dga_draw_mbaccessmode(DgaRecordHead* record);
int dga_draw_mbsitetypeconst(DgaRecordHead* record);
void dga_draw_mbsetrendbufnotify(DgaRecordHead* record, DgaRendBufNotifyFunc function, void* data);
void dga_draw_mbgetrendbufnotify(DgaRecordHead* record, DgaRendBufNotifyFunc* function,
                                 void** data);
int dga_draw_ovlstatechg(DgaRecordHead* record); /* 1 once per overlay-state change */
int dga_draw_ovlstate(DgaRecordHead* record);
void dga_draw_ovlstatesetnotify(DgaRecordHead* record, DgaOvlNotifyFunc function, void* data);
void dga_draw_ovlstategetnotify(DgaRecordHead* record, DgaOvlNotifyFunc* function, void** data);
/* Double buffering, for a window record drawing into the window (see dga_db_*); otherwise
 * grab, ungrab and dbinfop answer 0, interval_check and display_done 1, the inquiries -1, and the
 * others 1 for a pixmap or the current buffer's index. */
int dga_draw_db_grab(DgaRecordHead* record, int bufferCount, DgaDbWaitFunc wait,
                     unsigned int* retraceCounter);
int dga_draw_db_ungrab(DgaRecordHead* record);
int dga_draw_db_write(DgaRecordHead* record, int buffer, DgaDbCallback callback, void* data);
int dga_draw_db_read(DgaRecordHead* record, int buffer, DgaDbCallback callback, void* data);
int dga_draw_db_display(DgaRecordHead* record, int buffer, DgaDbCallback callback, void* data);
int dga_draw_db_interval(DgaRecordHead* record, int milliseconds);
int dga_draw_db_interval_wait(DgaRecordHead* record);
int dga_draw_db_interval_check(DgaRecordHead* record);
int dga_draw_db_write_inquire(DgaRecordHead* record);
int dga_draw_db_read_inquire(DgaRecordHead* record);
int dga_draw_db_display_inquire(DgaRecordHead* record);
int dga_draw_db_display_done(DgaRecordHead* record, int wait, DgaDbDoneFunc done);
void* dga_draw_db_dbinfop(DgaRecordHead* record);

/* The window half of the functions above, for window records, under its own names. */
Display* dgai_mbsmemb_display(DgaRecordHead* record);
char* dgai_mbsmemb_devname(DgaRecordHead* record);
int dgai_mbsmemb_devfd(DgaRecordHead* record);
int dgai_mbsmemb_depth(DgaRecordHead* record);
void dgai_mbsmemb_set_client_infop(DgaRecordHead* record, void* info);
void* dgai_mbsmemb_get_client_infop(DgaRecordHead* record);
void* dgai_mbsmemb_devinfo(DgaRecordHead* record);
int dgai_mbsmemb_devinfochg(DgaRecordHead* record);
int dgai_mbsmemb_sitechg(DgaRecordHead* record, int* reason);
void dgai_mbsmemb_sitesetnotify(DgaRecordHead* record, DgaSiteNotifyFunc function, void* data);
void dgai_mbsmemb_sitegetnotify(DgaRecordHead* record, DgaSiteNotifyFunc* function, void** data);
int dgai_mbsmemb_site(DgaRecordHead* record);
void* dgai_mbsmemb_address(DgaRecordHead* record);
int dgai_mbsmemb_linebytes(DgaRecordHead* record);
int dgai_mbsmemb_bitsperpixel(DgaRecordHead* record);
int dgai_mbsmemb_clipchg(DgaRecordHead* record);
int dgai_mbsmemb_bbox(DgaRecordHead* record, int* x, int* y, int* width, int* height);
int dgai_mbsmemb_visibility(DgaRecordHead* record);
int dgai_mbsmemb_empty(DgaRecordHead* record);
void* dgai_mbsmemb_clipinfo(DgaRecordHead* record);
int dgai_mbsmemb_singlerect(DgaRecordHead* record);
int dgai_mbsmemb_obscured(DgaRecordHead* record);
int dgai_mbsmemb_borderwidth(DgaRecordHead* record);
int dgai_mbsmemb_curshandle(DgaRecordHead* record, DgaCursorCallback callback, void* data);
int dgai_mbsmemb_rtngrab(DgaRecordHead* record);
int dgai_mbsmemb_rtnungrab(DgaRecordHead* record);
int dgai_mbsmemb_rtnchg(DgaRecordHead* record);
int dgai_mbsmemb_rtnactive(DgaRecordHead* record);
int dgai_mbsmemb_rtncached(DgaRecordHead* record);
void* dgai_mbsmemb_rtndevinfop(DgaRecordHead* record);
int dgai_mbsmemb_rtndevtype(DgaRecordHead* record, char* type, char** name);
int dgai_mbsmemb_rtndimensions(DgaRecordHead* record, short* width, short* height, int* lineBytes);
int dgai_mbsmemb_rtnbitsperpixel(DgaRecordHead* record);
void* dgai_mbsmemb_rtnpixels(DgaRecordHead* record);
int dgai_mbsmemb_mbchg(DgaRecordHead* record, int* kind);
void dgai_mbsmemb_mbsetnotify(DgaRecordHead* record, DgaMbNotifyFunc function, void* data);
void dgai_mbsmemb_mbgetnotify(DgaRecordHead* record, DgaMbNotifyFunc* function, void** data);
int dgai_mbsmemb_mbaccessmode(DgaRecordHead* record);
int dgai_mbsmemb_mbsitetypeconst(DgaRecordHead* record);
void dgai_mbsmemb_mbsetrendbufnotify(DgaRecordHead* record, DgaRendBufNotifyFunc function,
                                     void* data);
void dgai_mbsmemb_mbgetrendbufnotify(DgaRecordHead* record, DgaRendBufNotifyFunc* function,
                                     void** data);
int dgai_mbsmemb_ovlstatechg(DgaRecordHead* record);
int dgai_mbsmemb_ovlstate(DgaRecordHead* record);
void dgai_mbsmemb_setovlstatenotify(DgaRecordHead* record, DgaOvlNotifyFunc function, void* data);
void dgai_mbsmemb_getovlstatenotify(DgaRecordHead* record, DgaOvlNotifyFunc* function, void** data);

/* ---- Colormap grab ------------------------------------------------------------------------------
 */
typedef struct dga_cm_record* DgaColormap;
typedef void (*DgaColormapCallback)(DgaColormap cm, int first, int count, const unsigned char* red,
                                    const unsigned char* green, const unsigned char* blue);

/* Grabs the colormap published under token (from XDgaGrabColormap); a token already grabbed gains
 * a reference and deviceFd is ignored. The record, or null. */
DgaColormap dga_cm_grab(int deviceFd, int token);
void dga_cm_ungrab(DgaColormap cm, int closeDevice);
/* Entries first .. first + count - 1 (cut at the colormap's size) as 8-bit values. */
void dga_cm_get(DgaColormap cm, int first, int count, unsigned char* red, unsigned char* green,
                unsigned char* blue);
void dga_cm_read(DgaColormap cm, int first, int count, unsigned char* red, unsigned char* green,
                 unsigned char* blue);
/* Writes entries; a hardware colormap is also loaded into the device. */
void dga_cm_put(DgaColormap cm, int first, int count, const unsigned char* red,
                const unsigned char* green, const unsigned char* blue);
/* Like dga_cm_put, but a hardware colormap is loaded by callback instead of the device controls. */
void dga_cm_write(DgaColormap cm, int first, int count, const unsigned char* red,
                  const unsigned char* green, const unsigned char* blue,
                  DgaColormapCallback callback);
int dga_cm_devdfd(DgaColormap cm);
void* dga_cm_devinfo(DgaColormap cm); /* null when the server's offset lies outside the file */
void dga_cm_set_client_infop(DgaColormap cm, void* info);
void* dga_cm_get_client_infop(DgaColormap cm);

/* ---- Window-lock device -------------------------------------------------------------------------
 */
/* Maps the lock and unlock pages for the device offset; 0, or -1 with errno (EINVAL: no device, or
 * an offset whose lock word is not 4-aligned or does not end inside its page; ENOSPC: cannot
 * map). */
int _dga_winlockat(unsigned long offset, int** lockPage, int** unlockPage);
/* Unmaps both pages; 0, or -1 with EINVAL when the device was never opened. */
int _dga_winlockdt(int* lockPage, int* unlockPage);

#ifdef __cplusplus
}
#endif

#endif
