/* The resource library's read-only reader of zip and jar archives (stored and deflated members),
 * and its enumeration of file-system directories. C header; the functions are exported under
 * these plain names. Not for use beside another zip library's header: the names overlap.
 * A process cannot use libvqres31 and libzip together: libzip exports zip_open, zip_close and
 * zip_stat with other signatures, and the dynamic linker binds every caller of those names to
 * whichever library it finds first (the resource library's own reading stays bound to its own). */
#ifndef VQRES_RES_ZIP_H
#define VQRES_RES_ZIP_H

#include <stddef.h>
#include <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An open archive, or a copy of its directory without a file (zip_dup_zip_t). Opaque. */
typedef struct zip_t zip_t;

/* Opens the archive and reads and checks its central directory; NULL when the file cannot be
 * opened or is not an archive this reader supports (Zip64, several disks, inconsistent). At most
 * one archive file is open in the process: opening or reading another closes it, and the
 * archive reopens it by its path when it is read next. */
zip_t* zip_open(const char* path);
/* Closes the file when this archive holds it and frees the archive; NULL is ignored. */
void zip_close(zip_t* zip);

/* 1 and st->st_size = the member's uncompressed size (the rest zero); 0 for a NULL archive or a
 * missing member. Works on directory copies too. */
int zip_stat(zip_t* zip, const char* name, struct stat* st);
/* Reads the whole member into buf. `length` must equal the uncompressed size. 1 on success; 0
 * when the member is missing, encrypted, neither stored nor deflated, or its data does not
 * agree with its sizes. */
int zip_get(zip_t* zip, const char* name, void* buf, size_t length);

/* The number of members whose names end in `suffix` (compared without case). */
int zip_get_no_of_elements(zip_t* zip, const char* suffix);
/* Copies the names of those members into buf, each followed by a NUL, in name order; names that
 * do not fit whole are skipped. Returns the number of names copied. */
int zip_list_files(zip_t* zip, const char* suffix, char* buf, size_t size);

/* A malloc'ed copy of text; NULL for NULL or when memory runs out. */
char* zip_strdup(const char* text);
/* A copy of the archive's directory (names, sizes, offsets) that holds no file; NULL when memory
 * runs out. Released with zip_free_zip_t. */
zip_t* zip_dup_zip_t(const zip_t* zip);
void zip_free_zip_t(zip_t* zip);

/* ---- Directory enumeration ---- */

/* Flags of RES_ReadDirectory. */
#define RES_SKIP_DOT 1
#define RES_SKIP_DOTDOT 2

/* The entry RES_ReadDirectory returns: its name first (NAME_MAX + 1 bytes on Linux). */
typedef struct RES_DirectoryEntry {
    char name[256];
} RES_DirectoryEntry;

typedef struct RES_Directory RES_Directory;

/* NULL when the directory does not open. */
RES_Directory* RES_OpenDirectory(const char* path);
/* The next entry not skipped by the flags, valid until the next call; NULL at the end. */
RES_DirectoryEntry* RES_ReadDirectory(RES_Directory* directory, int flags);
/* Closes and frees; NULL is ignored. */
void RES_CloseDirectory(RES_Directory* directory);
/* Does nothing: paths on this system need no slash conversion. */
void FlipSlashes(char* path);

#ifdef __cplusplus
}
#endif

#endif
