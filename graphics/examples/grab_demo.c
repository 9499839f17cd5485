/* A small client of libglanthe, written as a new user would: grabs the root window and the default
 * colormap of $DISPLAY, fills the window's bounding box in the frame buffer while holding the
 * window lock, writes a grey ramp into the colormap, and gives both back.
 *   grab_demo double-buffer   draws the box into buffer 1 of a double-buffered root window and
 *                             displays that buffer;
 *   grab_demo retained        fills the root window's retained (off-screen) contents;
 *   grab_demo pixmap          fills a pixmap the server keeps in a shared file;
 *   grab_demo drawable        grabs the root window and then a pixmap as drawables and fills
 *                             both through the one drawable interface.
 * Exit status: 0 done, 1 the display has no direct graphics access, 2 any other failure. */
#include <fcntl.h>
#include <glanthe.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <X11/Xlib.h>

/* Fills a rectangle of 4-byte pixels in a frame-buffer device of stride bytes a line. */
static int fillDevice(int fd, int x, int y, int w, int h, int stride) {
    size_t length = (size_t)(y + h) * (size_t)stride;
    unsigned char* fb = mmap(NULL, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fb == MAP_FAILED) return -1;
    for (int row = y; row < y + h; row++)
        memset(fb + (size_t)row * stride + (size_t)x * 4, 0xff, (size_t)w * 4);
    munmap(fb, length);
    return 0;
}

static int fillBox(DgaWindow win, int stride) {
    int x, y, w, h;
    dga_win_bbox(win, &x, &y, &w, &h);
    printf("box %d %d %d %d on %s\n", x, y, w, h, dga_win_fbname(win));
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return 0;
    return fillDevice(dga_win_devfd(win), x, y, w, h, stride);
}

static void siteChanged(DgaRecordHead* record, int member, void* data, int reason) {
    (void)record;
    (void)data;
    printf("site change of member %d, reason %d\n", member, reason);
}

/* How many of the library's shared files (window pages, shared pixmaps) this process maps. */
static int mappedFiles(void) {
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps) return -1;
    char line[512];
    int n = 0;
    while (fgets(line, sizeof line, maps))
        if (strstr(line, "/tmp/wg") || strstr(line, "/shpxm")) n++;
    fclose(maps);
    return n;
}

/* The root window and then a pixmap, both through XDgaGrabDrawable and dga_draw_*. */
static int drawables(Display* dpy, Window root, int stride, int depth) {
    DgaRecordHead* d = XDgaGrabDrawable(dpy, root);
    if (!d) {
        printf("%s: the root window cannot be grabbed as a drawable\n", DisplayString(dpy));
        return 1;
    }
    dga_draw_sitesetnotify(d, siteChanged, NULL);
    int status = 2;
    /* The first lock brings the record up to date: the window's first visit is a site change. */
    dga_record_lock(d);
    int x, y, w, h;
    dga_draw_bbox(d, &x, &y, &w, &h);
    const char* dev = dga_draw_devname(d);
    printf("drawable type %d, box %d %d %d %d on %s\n", dga_draw_type(d), x, y, w, h,
           dev ? dev : "(none)");
    /* A window whose clip is empty is not drawn into. */
    if (dga_draw_clipinfo(d) && dev && x >= 0 && y >= 0 && w > 0 && h > 0) {
        int fd = open(dev, O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            if (fillDevice(fd, x, y, w, h, stride) == 0) status = 0;
            close(fd);
        }
    }
    dga_record_unlock(d);
    XDgaUnGrabDrawable(d);

    Pixmap pix = XCreatePixmap(dpy, root, 16, 4, (unsigned)depth);
    DgaRecordHead* p = XDgaGrabDrawable(dpy, pix);
    if (p) {
        dga_record_lock(p);
        dga_draw_bbox(p, &x, &y, &w, &h);
        unsigned char* pixels = dga_draw_address(p);
        int line = dga_draw_linebytes(p);
        if (!pixels || line <= 0 || h <= 0)
            status = 2;
        else
            memset(pixels, 0xa5, (size_t)line * (size_t)h);
        dga_record_unlock(p);
        printf("drawable pixmap %dx%d, %d bytes a line\n", w, h, line);
        XDgaUnGrabDrawable(p);
    } else {
        fprintf(stderr, "grab_demo: the pixmap could not be grabbed as a drawable\n");
        status = 2;
    }
    XFreePixmap(dpy, pix);
    return status;
}

static DgaWindow grabRoot(Display* dpy, Window root) {
    int token = XDgaGrabWindow(dpy, root);
    DgaWindow win = token ? dga_win_grab(-1, token) : NULL;
    if (!win) fprintf(stderr, "grab_demo: the root window could not be grabbed\n");
    return win;
}

static void ungrabRoot(Display* dpy, Window root, DgaWindow win) {
    dga_win_ungrab(win, 1);
    XDgaUnGrabWindow(dpy, root);
}

static int doubleBuffer(Display* dpy, Window root, int stride) {
    DgaWindow win = grabRoot(dpy, root);
    if (!win) return 2;
    int status = 2;
    /* Two buffers, switched without waiting for the retrace. */
    if (dga_db_grab(win, 2, NULL, NULL)) {
        dga_db_write(win, 1, NULL, NULL);
        dga_record_lock(win);
        int rc = fillBox(win, stride);
        dga_db_display(win, 1, NULL, NULL);
        dga_record_unlock(win);
        printf("writing buffer %d, displaying buffer %d\n", dga_db_write_inquire(win),
               dga_db_display_inquire(win));
        dga_db_ungrab(win);
        if (rc == 0) status = 0;
    } else {
        fprintf(stderr, "grab_demo: double buffering was refused\n");
    }
    ungrabRoot(dpy, root, win);
    return status;
}

static int retained(Display* dpy, Window root) {
    DgaWindow win = grabRoot(dpy, root);
    if (!win) return 2;
    int status = 2;
    if (dga_rtn_grab(win) == -1) {
        short w = 0, h = 0;
        int line = 0;
        dga_rtn_dimensions(win, &w, &h, &line);
        dga_record_lock(win);
        unsigned char* pixels = dga_rtn_pixels(win);
        if (pixels && line > 0 && h > 0) {
            memset(pixels, 0x5a, (size_t)line * (size_t)h);
            status = 0;
        }
        dga_record_unlock(win);
        printf("retained %dx%d, %d bytes a line\n", w, h, line);
        dga_rtn_ungrab(win);
    } else {
        fprintf(stderr, "grab_demo: the retained contents could not be grabbed\n");
    }
    ungrabRoot(dpy, root, win);
    return status;
}

static int pixmap(Display* dpy, Window root, int depth) {
    Pixmap pix = XCreatePixmap(dpy, root, 16, 4, (unsigned)depth);
    int token = XDgaGrabPixmap(dpy, pix);
    DgaPixmap p = token ? dga_pix_grab(token, pix) : NULL;
    int status = 2;
    if (p) {
        int x, y, w, h;
        dgai_pix_bbox(p, &x, &y, &w, &h);
        int line = dga_pix_linebytes(p);
        dga_record_lock(p);
        unsigned char* pixels = dga_pix_pixels(p);
        if (pixels && line > 0 && h > 0) {
            memset(pixels, 0xa5, (size_t)line * (size_t)h);
            status = 0;
        }
        dga_record_unlock(p);
        printf("pixmap %dx%d, %d bytes a line\n", w, h, line);
        dga_pix_ungrab(p);
    } else {
        fprintf(stderr, "grab_demo: the pixmap could not be grabbed\n");
    }
    if (token) XDgaUnGrabPixmap(dpy, pix);
    XFreePixmap(dpy, pix);
    return status;
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (mode[0] && strcmp(mode, "double-buffer") != 0 && strcmp(mode, "retained") != 0 &&
        strcmp(mode, "pixmap") != 0 && strcmp(mode, "drawable") != 0) {
        fprintf(stderr, "usage: grab_demo [double-buffer|retained|pixmap|drawable]\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "grab_demo: cannot open the display\n");
        return 2;
    }
    dga_init_version(1);
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    if (strcmp(mode, "drawable") == 0) {
        /* The grab itself says whether the display offers direct graphics access. */
        int status = drawables(dpy, root, DisplayWidth(dpy, screen) * 4, DefaultDepth(dpy, screen));
        XCloseDisplay(dpy);
        if (status == 0) printf("files still mapped: %d\n", mappedFiles());
        return status;
    }
    int major = 0, minor = 0;
    if (!XDgaQueryVersion(dpy, &major, &minor)) {
        printf("%s: the display has no direct graphics access\n", DisplayString(dpy));
        XCloseDisplay(dpy);
        return 1;
    }
    printf("extension version %d.%d\n", major, minor);
    int status = 2;
    if (mode[0]) {
        if (strcmp(mode, "double-buffer") == 0)
            status = doubleBuffer(dpy, root, DisplayWidth(dpy, screen) * 4);
        else if (strcmp(mode, "retained") == 0)
            status = retained(dpy, root);
        else
            status = pixmap(dpy, root, DefaultDepth(dpy, screen));
        XCloseDisplay(dpy);
        return status;
    }

    int wtoken = XDgaGrabWindow(dpy, root);
    DgaWindow win = wtoken ? dga_win_grab(-1, wtoken) : NULL;
    if (win) {
        /* The lock through the record's leading members: 1 into the lock page, updated if the
         * server changed the window, and 0 into the unlock page at the end. */
        dga_record_lock(win);
        int rc = fillBox(win, DisplayWidth(dpy, screen) * 4);
        dga_record_unlock(win);

        Colormap cmap = DefaultColormap(dpy, screen);
        int ctoken = XDgaGrabColormap(dpy, cmap);
        DgaColormap cm = ctoken ? dga_cm_grab(-1, ctoken) : NULL;
        if (cm) {
            unsigned char ramp[16];
            for (int i = 0; i < 16; i++) ramp[i] = (unsigned char)(i * 17);
            dga_cm_put(cm, 0, 16, ramp, ramp, ramp);
            dga_cm_ungrab(cm, 1);
            XDgaUnGrabColormap(dpy, cmap);
            if (rc == 0) status = 0;
        } else {
            fprintf(stderr, "grab_demo: the colormap could not be grabbed\n");
        }
        dga_win_ungrab(win, 1);
        XDgaUnGrabWindow(dpy, root);
    } else {
        fprintf(stderr, "grab_demo: the root window could not be grabbed\n");
    }
    XCloseDisplay(dpy);
    return status;
}
