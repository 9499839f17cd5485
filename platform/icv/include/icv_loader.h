/* The platform's iconv module interface on Linux: opening a conversion module by the names of its
 * two code sets, and conversions through it. A module is a shared object exporting _icv_open,
 * _icv_iconv and _icv_close; it converts one code set into one other.
 *
 * File names: the module converting FROM into TO is "<directory>/FROM%TO.so", with the names as
 * the caller spells them (e.g. "UTF-8%BIG5-HKSCS.so"). A name must not be empty and must not hold
 * '/' or '%'. The directory is $VQ_ICV_MODULE_DIR when that is set and not empty, otherwise the
 * one chosen when this layer was built (lib/vq/iconv under the install prefix). */
#ifndef VQ_ICV_LOADER_H
#define VQ_ICV_LOADER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ICV_MODULE_DIR_ENV "VQ_ICV_MODULE_DIR"

/* The three entries of a loaded module. */
typedef struct icv_module {
    void* handle; /* of dlopen */
    void* (*open)(void);
    size_t (*iconv)(void* cd, const char** in, size_t* inleft, char** out, size_t* outleft);
    void (*close)(void* cd);
} icv_module;

/* The module directory in use (see above). Static storage or the environment; do not free. */
const char* icv_module_directory(void);

/* Writes the module's file name into buf. Returns 0, or -1 with errno EINVAL for a name that is
 * not allowed, ERANGE when buf is too small. */
int icv_module_path(const char* directory, const char* tocode, const char* fromcode, char* buf,
                    size_t size);

/* Opens the module converting fromcode into tocode from `directory` (null: icv_module_directory)
 * and finds its three entries. Returns 0, or -1 with errno EINVAL when the name is not allowed,
 * no such module can be opened or it lacks an entry. Release with icv_module_unload. */
int icv_module_load(const char* directory, const char* tocode, const char* fromcode,
                    icv_module* module);

/* Closes a module loaded by icv_module_load; its descriptors must be closed first. */
void icv_module_unload(icv_module* module);

/* A loaded module with one descriptor of it, as iconv_open gives one. */
typedef struct icv_conversion* icv_t;

/* Loads the module from the module directory and opens a descriptor. Returns (icv_t)-1 with errno
 * EINVAL (no such conversion) or ENOMEM. Release with icv_close. */
icv_t icv_open(const char* tocode, const char* fromcode);

/* The module's _icv_iconv on the conversion's descriptor: its result and errno as it sets them.
 * A null or (icv_t)-1 conversion gives -1 with errno EBADF. */
size_t icv_conv(icv_t cd, const char** in, size_t* inleft, char** out, size_t* outleft);

/* Closes the descriptor and the module. Returns 0, or -1 with errno EBADF for a null or
 * (icv_t)-1 conversion. */
int icv_close(icv_t cd);

#ifdef __cplusplus
}
#endif

#endif
