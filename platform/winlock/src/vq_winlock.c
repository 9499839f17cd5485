/* The window-lock device's path list: the device names by default, or what a test set. Guarded by
 * a mutex of its own because the library reads it from any thread that takes a lock page. */
/* strdup is POSIX and secure_getenv GNU, not plain C11. */
#define _GNU_SOURCE
#include "vq_winlock.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

static const char* const VQ_WINLOCK_DEFAULT[] = {"/dev/winlock", "/dev/mardik0"};

/* A machine without the device can name a file standing in for it in VQ_WINLOCK_DEVICE; it is
 * tried before the device names. Ignored in a program running with raised privileges. */
static const char* vq_winlock_stand_in(void) {
    const char* p = secure_getenv("VQ_WINLOCK_DEVICE");
    return p && p[0] ? p : NULL;
}

static pthread_mutex_t vq_winlock_mutex = PTHREAD_MUTEX_INITIALIZER;
static char** vq_winlock_set;
static int vq_winlock_set_count;

int vq_winlock_path_count(void) {
    pthread_mutex_lock(&vq_winlock_mutex);
    int n = vq_winlock_set ? vq_winlock_set_count : 2 + (vq_winlock_stand_in() ? 1 : 0);
    pthread_mutex_unlock(&vq_winlock_mutex);
    return n;
}

int vq_winlock_path(int i, char* buf, unsigned long len) {
    int rc = -1;
    pthread_mutex_lock(&vq_winlock_mutex);
    const char* p = NULL;
    if (vq_winlock_set) {
        if (i >= 0 && i < vq_winlock_set_count) p = vq_winlock_set[i];
    } else {
        const char* stand_in = vq_winlock_stand_in();
        int first = stand_in ? 1 : 0;
        if (stand_in && i == 0)
            p = stand_in;
        else if (i >= first && i < first + 2)
            p = VQ_WINLOCK_DEFAULT[i - first];
    }
    if (p && buf && len > 0) {
        size_t n = strlen(p);
        if (n >= len) n = len - 1;
        memcpy(buf, p, n);
        buf[n] = '\0';
        rc = 0;
    }
    pthread_mutex_unlock(&vq_winlock_mutex);
    return rc;
}

static void vq_winlock_free_set(void) {
    for (int i = 0; i < vq_winlock_set_count; i++) free(vq_winlock_set[i]);
    free(vq_winlock_set);
    vq_winlock_set = NULL;
    vq_winlock_set_count = 0;
}

void vq_winlock_set_paths(const char* const* paths, int count) {
    pthread_mutex_lock(&vq_winlock_mutex);
    vq_winlock_free_set();
    if (paths && count > 0) {
        vq_winlock_set = calloc((size_t)count, sizeof(char*));
        if (vq_winlock_set) {
            for (int i = 0; i < count; i++) {
                vq_winlock_set[i] = strdup(paths[i] ? paths[i] : "");
                if (!vq_winlock_set[i]) {
                    vq_winlock_set_count = i;
                    vq_winlock_free_set();
                    break;
                }
            }
            if (vq_winlock_set) vq_winlock_set_count = count;
        }
    }
    pthread_mutex_unlock(&vq_winlock_mutex);
}
