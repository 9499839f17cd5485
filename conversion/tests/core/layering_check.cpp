// Compiled by the layering check: a consumer of a converter library sees that library's published
// header and the core's (nls.h), never the core's internal headers.
#include "vqjpn31.h"
#ifdef VQ_LAYERING_REACH
#include "t_encoding_converter.h"
#endif

int vqLayeringCheckConversion() {
    return NLS_EncodingConverterExists("UTF-8", "Shift_JIS");
}
