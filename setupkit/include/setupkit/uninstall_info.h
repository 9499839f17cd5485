/* logUninstallInfo: adds a line to a component's extraction log, so that files made beside the
 * extracted ones (backup copies) are removed with them at uninstallation. */
#ifndef VQ_UNINSTALL_INFO_H
#define VQ_UNINSTALL_INFO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Appends line and a line end to '<serverRoot>/setup/<directory>/<name>.log' (or to
 * '<serverRoot>/setup/<directory>/<directory>.log' when name is null). Does nothing when
 * serverRoot, directory or line is null, or when the file cannot be opened. */
void logUninstallInfo(const char* serverRoot, const char* directory, const char* name,
                      const char* line);

#ifdef __cplusplus
}
#endif

#endif
