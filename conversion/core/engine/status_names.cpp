// The names of the twenty named status codes, as nlsconvert prints them.
#include "nls_status.h"

namespace {

struct StatusName {
    long status;
    const char* name;
};

// The # operator takes the argument before macros are expanded, so a code that is itself a macro
// still yields its name as text, not its number.
#define VQ_STATUS_ROW(code) \
    { code, #code }
const StatusName kStatusNames[] = {
    VQ_STATUS_ROW(NLS_NEW_UNICODESTRING_FAILED),
    VQ_STATUS_ROW(NLS_MEMORY_ALLOCATION_FAILED),
    VQ_STATUS_ROW(NLS_NO_FROM_ENCODING),
    VQ_STATUS_ROW(NLS_NO_TO_ENCODING),
    VQ_STATUS_ROW(NLS_PARAM_ERROR),
    VQ_STATUS_ROW(NLS_INVALID_FORMAT_ERROR),
    VQ_STATUS_ROW(NLS_FILE_ACCESS_ERROR),
    VQ_STATUS_ROW(NLS_BUFFER_TO_SMALL_ERROR),
    VQ_STATUS_ROW(NLS_NEW_CONVERTER_FAILED),
    VQ_STATUS_ROW(NLS_NEW_CONVERTER_LIST_FAILED),
    VQ_STATUS_ROW(NLS_INTERNAL_PROGRAM_ERROR),
    VQ_STATUS_ROW(NLS_FUNCTION_FAILED),
    VQ_STATUS_ROW(NLS_LIB_NOT_FOUND),
    VQ_STATUS_ROW(NLS_ENCODING_NOT_FOUND),
    VQ_STATUS_ROW(NLS_BAD_CONVERSION_SOURCE),
    VQ_STATUS_ROW(NLS_CONVERSION_BUFFER_OVERFLOW),
    VQ_STATUS_ROW(NLS_CONVERSION_SOURCE_EXHAUSTED),
    VQ_STATUS_ROW(NLS_ENCODING_REGISTRY_NOT_INITIALIZED),
    VQ_STATUS_ROW(NLS_LIBRARY_SYMBOL_NOT_FOUND),
    VQ_STATUS_ROW(NLS_ENCODING_CONVERTER_NOT_INITIALIZED),
};
#undef VQ_STATUS_ROW

}  // namespace

// Walks the table from the top and returns the first match. The pointer leads to a string literal,
// so the caller must not free it and it stays valid for the whole run. A status outside the table
// gives null, which a caller has to test for before printing.
extern "C" const char* NLS_StatusName(long status) {
    for (const StatusName& row : kStatusNames) {
        if (row.status == status) return row.name;
    }
    return nullptr;
}
