/* logUninstallInfo: adds a line to a component's extraction log, so that files made beside the
 * extracted ones (backup copies) are removed with them at uninstallation. */
#ifndef VQ_UNINSTALL_INFO_H
#define VQ_UNINSTALL_INFO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Appends line and a line end to '<serverRoot>/setup/<directory>/<name>.log' (or to
 * '<serverRoot>/setup/<directory>/<directory>.log' when name is null). A last line without its
 * line end, cut off by an earlier write, is dropped first, and a line that cannot be written
 * whole is taken out again. Does nothing when serverRoot, directory or line is null, or when the
 * file cannot be opened. */
void logUninstallInfo(const char* serverRoot, const char* directory, const char* name,
                      const char* line);

#ifdef __cplusplus
}

#include <sys/types.h>

namespace vq {
/* logUninstallInfo with its outcome: 0 (also when there is nothing to append), or -1 when the
 * line could not be written whole (errno tells why). With before, the log's length ahead of the
 * line is stored there, for cutUninstallInfo. */
int appendUninstallInfo(const char* serverRoot, const char* directory, const char* name,
                        const char* line, off_t* before = nullptr);

/* Takes the log back to the length appendUninstallInfo stored: the line it appended goes again.
 * 0, or -1 (errno tells why). */
int cutUninstallInfo(const char* serverRoot, const char* directory, const char* name, off_t length);
}  // namespace vq
#endif

#endif
