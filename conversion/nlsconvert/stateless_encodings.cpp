// The stateless encodings of the converter sets linked into nlsconvert: the Unicode forms and
// double-byte sets by name, and every encoding of the single-byte set from its own rows.
#include "stateless_encodings.h"

#include <string.h>

#include "nls.h"
#ifdef VQ_NLSCONVERT_SB
#include "vqsb31.h"
#endif

bool isStatelessEncoding(const char* name) {
    static const char* const kNames[] = {
        "ISO-10646-UCS-2",
        "UTF-8",
        "ISO_8859-1:1987",
        "Shift_JIS",
        "Extended_UNIX_Code_Packed_Format_for_Japanese",
        "GBK",
        "GB2312",
        "Big5",
        "KS_C_5601-1987",
        "Cp949",
    };
    if (name == nullptr) return false;
    for (const char* known : kNames)
        if (strcmp(name, known) == 0) return true;
#ifdef VQ_NLSCONVERT_SB
    for (const NLS_StaticConverterEntry* row = _STATICLINK_VQSB_; row->source != nullptr; ++row)
        if (strcmp(name, row->source) == 0 || strcmp(name, row->target) == 0) return true;
#endif
    return false;
}
