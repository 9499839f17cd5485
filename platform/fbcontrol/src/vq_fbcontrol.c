/* Frame-buffer device controls: ioctl(2), or the handler a test installed in place of a driver
 * that knows the controls (no Linux frame-buffer driver does). */
#include "vq_fbcontrol.h"

#include <sys/ioctl.h>

static vq_fb_control_handler vq_fb_handler;

int vq_fb_control(int fd, unsigned long request, void* arg) {
    vq_fb_control_handler h = __atomic_load_n(&vq_fb_handler, __ATOMIC_ACQUIRE);
    if (h) return h(fd, request, arg);
    return ioctl(fd, request, arg);
}

void vq_fb_set_control_handler(vq_fb_control_handler handler) {
    __atomic_store_n(&vq_fb_handler, handler, __ATOMIC_RELEASE);
}
