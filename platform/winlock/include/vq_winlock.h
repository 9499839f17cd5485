/* The window-lock device: the paths tried in order when it is first opened ("/dev/winlock", then
 * "/dev/mardik0"). Linux has no such device, so tests name a temporary file instead: through
 * vq_winlock_set_paths, or, for a program run against a stand-in server, in the environment
 * variable VQ_WINLOCK_DEVICE (tried first; ignored with raised privileges). */
#ifndef VQ_WINLOCK_H
#define VQ_WINLOCK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Number of paths to try; 0 <= i < count for vq_winlock_path. */
int vq_winlock_path_count(void);
/* The i-th path (copied into buf of size len, cut and NUL-terminated); 0, or -1 when i is out of
 * range. Copies, so a test changing the list meanwhile cannot free a path in use. */
int vq_winlock_path(int i, char* buf, unsigned long len);

/* Replaces the list with the given paths (copied); count 0 restores the device paths. For tests. */
void vq_winlock_set_paths(const char* const* paths, int count);

#ifdef __cplusplus
}
#endif

#endif
