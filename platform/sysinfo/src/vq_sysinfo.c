/* Linux forms of the machine-description queries the setup kit makes: uname for the system
 * items, getdomainname for the secure-RPC domain, and overridable resolver path and host name
 * so tests can steer them without touching the machine. */
#define _GNU_SOURCE
#include "vq_sysinfo.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

static const char VQ_DEFAULT_RESOLV_CONF[] = "/etc/resolv.conf";
static char* vq_resolv_conf_override;
static char* vq_host_name_override;

/* The instruction set is the one this program runs as, which is what callers mean by the
 * architecture; uname's machine field covers anything not listed. */
static const char* vq_build_isa(void) {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i386";
#else
    return NULL;
#endif
}

static long vq_copy_out(const char* text, char* buf, long count) {
    size_t need = strlen(text) + 1;
    if (buf && count > 0) {
        size_t room = (size_t)count;
        size_t n = need <= room ? need - 1 : room - 1;
        memcpy(buf, text, n);
        buf[n] = '\0';
    }
    return (long)need;
}

static long vq_srpc_domain(char* buf, long count) {
    /* The kernel's domain name holds at most 64 bytes; the extra room keeps it terminated. */
    char name[256];
    if (getdomainname(name, sizeof name - 1) != 0) return -1;
    name[sizeof name - 1] = '\0';
    if (name[0] == '\0' || strcmp(name, "(none)") == 0) return -1;
    return vq_copy_out(name, buf, count);
}

long vq_sysinfo(vq_si_item item, char* buf, long count) {
    struct utsname u;
    const char* text = NULL;

    if (item == VQ_SI_SRPC_DOMAIN) return vq_srpc_domain(buf, count);
    if (item == VQ_SI_PLATFORM) return -1;
    if (uname(&u) != 0) return -1;
    switch (item) {
        case VQ_SI_SYSNAME:
            text = u.sysname;
            break;
        case VQ_SI_RELEASE:
            text = u.release;
            break;
        case VQ_SI_VERSION:
            text = u.version;
            break;
        case VQ_SI_MACHINE:
            text = u.machine;
            break;
        case VQ_SI_ARCHITECTURE:
            text = vq_build_isa();
            if (!text) text = u.machine;
            break;
        default:
            return -1;
    }
    if (text[0] == '\0') return -1;
    return vq_copy_out(text, buf, count);
}

const char* vq_resolv_conf_path(void) {
    return vq_resolv_conf_override ? vq_resolv_conf_override : VQ_DEFAULT_RESOLV_CONF;
}

static void vq_replace(char** slot, const char* text) {
    free(*slot);
    *slot = text ? strdup(text) : NULL;
}

void vq_set_resolv_conf_path(const char* path) {
    vq_replace(&vq_resolv_conf_override, path);
}

void vq_set_host_name(const char* name) {
    vq_replace(&vq_host_name_override, name);
}

int vq_gethostname(char* buf, size_t len) {
    if (!vq_host_name_override) return gethostname(buf, len);
    if (!buf || len == 0) {
        errno = EINVAL;
        return -1;
    }
    size_t n = strlen(vq_host_name_override);
    if (n >= len) n = len - 1;
    memcpy(buf, vq_host_name_override, n);
    buf[n] = '\0';
    return 0;
}
