/* A small client of libglanthe, written as a new user would: grabs the root window and the default
 * colormap of $DISPLAY, fills the window's bounding box in the frame buffer while holding the
 * window lock, writes a grey ramp into the colormap, and gives both back.
 * Exit status: 0 done, 1 the display has no direct graphics access, 2 any other failure. */
#include <glanthe.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include <X11/Xlib.h>

static int fill_box(DgaWindow win, int stride) {
    int x, y, w, h;
    dga_win_bbox(win, &x, &y, &w, &h);
    printf("box %d %d %d %d on %s\n", x, y, w, h, dga_win_fbname(win));
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return 0;
    size_t length = (size_t)(y + h) * (size_t)stride;
    unsigned char* fb =
        mmap(NULL, length, PROT_READ | PROT_WRITE, MAP_SHARED, dga_win_devfd(win), 0);
    if (fb == MAP_FAILED) return -1;
    for (int row = y; row < y + h; row++)
        memset(fb + (size_t)row * stride + (size_t)x * 4, 0xff, (size_t)w * 4);
    munmap(fb, length);
    return 0;
}

int main(void) {
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "grab_demo: cannot open the display\n");
        return 2;
    }
    dga_init_version(1);
    int major = 0, minor = 0;
    if (!XDgaQueryVersion(dpy, &major, &minor)) {
        printf("%s: the display has no direct graphics access\n", DisplayString(dpy));
        XCloseDisplay(dpy);
        return 1;
    }
    printf("extension version %d.%d\n", major, minor);
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    int status = 2;

    int wtoken = XDgaGrabWindow(dpy, root);
    DgaWindow win = wtoken ? dga_win_grab(-1, wtoken) : NULL;
    if (win) {
        /* The lock through the record's leading members: 1 into the lock page, updated if the
         * server changed the window, and 0 into the unlock page at the end. */
        dga_record_lock(win);
        int rc = fill_box(win, DisplayWidth(dpy, screen) * 4);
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
