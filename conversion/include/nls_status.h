/* Status values of the encoding conversion library: 1 success, 2 partial, negative errors.
 * Every operation of the subsystem reports one of these as a `long`. C header; no functions here
 * except the name lookup that nlsconvert prints. */
#ifndef VQ_NLS_STATUS_H
#define VQ_NLS_STATUS_H

#ifdef __cplusplus
extern "C" {
#endif

#define NLS_NEW_UNICODESTRING_FAILED (-1001L)
#define NLS_MEMORY_ALLOCATION_FAILED (-1002L)
#define NLS_NO_FROM_ENCODING (-1007L)
#define NLS_NO_TO_ENCODING (-1008L)
#define NLS_PARAM_ERROR (-1009L)
/* -1010 (a mapping table named by a table-driven converter is missing) has no name. */
#define NLS_INVALID_FORMAT_ERROR (-1011L)
#define NLS_FILE_ACCESS_ERROR (-1012L)
#define NLS_BUFFER_TO_SMALL_ERROR (-1013L) /* sic: the published name */
#define NLS_NEW_CONVERTER_FAILED (-1014L)
#define NLS_NEW_CONVERTER_LIST_FAILED (-1015L)
/* -1016 (no encoding recognised in a buffer) has no name. */
#define NLS_INTERNAL_PROGRAM_ERROR (-1020L)
#define NLS_FUNCTION_FAILED (-1100L)
#define NLS_LIB_NOT_FOUND (-1300L)
#define NLS_ENCODING_NOT_FOUND (-1301L)
#define NLS_BAD_CONVERSION_SOURCE (-1302L)
#define NLS_CONVERSION_BUFFER_OVERFLOW (-1303L)
#define NLS_CONVERSION_SOURCE_EXHAUSTED (-1304L)
#define NLS_ENCODING_REGISTRY_NOT_INITIALIZED (-1305L)
#define NLS_LIBRARY_SYMBOL_NOT_FOUND (-1306L)
#define NLS_ENCODING_CONVERTER_NOT_INITIALIZED (-1307L)

/* The name of one of the twenty named status codes ("NLS_PARAM_ERROR" for -1009), or NULL for any
 * other value (1, 2, -1010, -1016, unknown). The text is static; the caller does not free it. */
const char* NLS_StatusName(long status);

#ifdef __cplusplus
}
#endif

#endif
