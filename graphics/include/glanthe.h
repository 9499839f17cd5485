/* Direct graphics access for X clients: grab a window or colormap through the X server's
 * graphics-access extension, map what the server publishes for it, and lock against the server
 * before drawing into the frame buffer or writing colormap entries. Link with -lglanthe -lX11. */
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
/* Guards the shared pixmaps. */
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
/* Maps the lock and unlock pages for the device offset; 0, or -1 with errno (EINVAL: no device,
 * ENOSPC: cannot map). */
int _dga_winlockat(unsigned long offset, int** lockPage, int** unlockPage);
/* Unmaps both pages; 0, or -1 with EINVAL when the device was never opened. */
int _dga_winlockdt(int* lockPage, int* unlockPage);

#ifdef __cplusplus
}
#endif

#endif
