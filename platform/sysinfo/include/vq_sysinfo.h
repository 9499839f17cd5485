/* Machine description for the setup kit: system name, release, version, machine class,
 * instruction set, secure-RPC domain, the resolver configuration path and the host name.
 * Not Linux's sysinfo(2), which reports memory statistics; these names all carry a vq_ prefix. */
#ifndef VQ_SYSINFO_H
#define VQ_SYSINFO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum vq_si_item {
    VQ_SI_SYSNAME = 1,  /* uname sysname, e.g. "Linux" */
    VQ_SI_RELEASE,      /* uname release */
    VQ_SI_VERSION,      /* uname version */
    VQ_SI_MACHINE,      /* uname machine, e.g. "x86_64" */
    VQ_SI_ARCHITECTURE, /* instruction set this program was built for, e.g. "x86_64" */
    VQ_SI_PLATFORM,     /* hardware platform name: Linux has none, always unavailable */
    VQ_SI_SRPC_DOMAIN   /* secure-RPC (NIS) domain; "" and "(none)" count as unavailable */
} vq_si_item;

/* Copies the item's text into buf (at most count bytes, always NUL-terminated when count > 0)
 * and returns the size the whole text needs including its NUL, so a result above count means
 * the copy was cut. Returns -1 when the item is unknown or not available on this machine. */
long vq_sysinfo(vq_si_item item, char* buf, long count);

/* Path of the resolver configuration read for the DNS domain: "/etc/resolv.conf" unless a test
 * has set another one. The returned text stays valid until the next vq_set_resolv_conf_path. */
const char* vq_resolv_conf_path(void);

/* Makes vq_resolv_conf_path return path (copied); a null path restores "/etc/resolv.conf". */
void vq_set_resolv_conf_path(const char* path);

/* gethostname() with the same contract (0, or -1 with errno), unless a name was set with
 * vq_set_host_name, which is then copied instead (cut and NUL-terminated to fit len). */
int vq_gethostname(char* buf, size_t len);

/* Makes vq_gethostname report name (copied) so tests never change the machine's host name;
 * a null name restores the system's. */
void vq_set_host_name(const char* name);

#ifdef __cplusplus
}
#endif

#endif
