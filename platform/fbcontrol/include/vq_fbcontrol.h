/* Frame-buffer device controls used by the graphics library (colormap loads, retrace counter and
 * wait), with their argument records in the LP64 layout. vq_fb_control is ioctl(2) unless a test
 * installed a handler, so a regular file standing in for the device answers ENOTTY. */
#ifndef VQ_FBCONTROL_H
#define VQ_FBCONTROL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Control numbers, as the device drivers know them. */
#define VQ_FB_CMAP_LOAD_EXT 0x4629  /* load colormap entries, with colormap identifier and flags */
#define VQ_FB_CMAP_LOAD_ID 0x7404   /* the same, first index without the flags */
#define VQ_FB_CMAP_LOAD 0x4603      /* plain colormap load */
#define VQ_FB_RETRACE_OFFSET 0x4626 /* offset of the retrace counter page; arg: int* */
#define VQ_FB_RETRACE_WAIT 0x4609   /* wait for the next vertical retrace; arg: unused */

/* Argument of VQ_FB_CMAP_LOAD_EXT and VQ_FB_CMAP_LOAD_ID: the int fields, then pointers to the
 * caller's 8-bit arrays. */
typedef struct vq_fb_cmap_ext {
    int reserved; /* always 0 */
    int id;       /* colormap identifier */
    int index;    /* first entry (with the flags for VQ_FB_CMAP_LOAD_EXT) */
    int count;
    unsigned char* red;
    unsigned char* green;
    unsigned char* blue;
} vq_fb_cmap_ext;

/* Argument of VQ_FB_CMAP_LOAD. */
typedef struct vq_fb_cmap {
    int index; /* first entry, with the flags */
    int count;
    unsigned char* red;
    unsigned char* green;
    unsigned char* blue;
} vq_fb_cmap;

/* A stand-in for the driver: gets what ioctl would get and answers as ioctl does (-1 with errno).
 */
typedef int (*vq_fb_control_handler)(int fd, unsigned long request, void* arg);

/* ioctl(fd, request, arg), or the installed handler. */
int vq_fb_control(int fd, unsigned long request, void* arg);

/* Installs a handler for every later call; null restores ioctl. For tests. */
void vq_fb_set_control_handler(vq_fb_control_handler handler);

#ifdef __cplusplus
}
#endif

#endif
