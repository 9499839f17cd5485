// Small helpers shared by the algorithmic converters: UCS-2 units in machine order, and the common
// ending of a conversion (store the counts, choose 1 or 2).
#ifndef VQ_CONVERSION_UCS2_UNITS_H
#define VQ_CONVERSION_UCS2_UNITS_H

#include <cstring>

#include "status.h"

// The pivot name every built-in converter pairs with.
constexpr const char* kUCS2Name = "ISO-10646-UCS-2";

inline unsigned short LoadUnit(const unsigned char* p) {
    unsigned short unit;
    std::memcpy(&unit, p, sizeof unit);
    return unit;
}

inline void StoreUnit(unsigned char* p, unsigned short unit) {
    std::memcpy(p, &unit, sizeof unit);
}

// The argument test every converter makes before touching its buffers; the counts that can be
// stored are set to 0 so a failed call still describes what it did.
inline bool BadConversionArguments(unsigned char* dst, unsigned* written, const unsigned char* src,
                                   unsigned* used) {
    if (dst != nullptr && written != nullptr && src != nullptr && used != nullptr) return false;
    if (written != nullptr) *written = 0;
    if (used != nullptr) *used = 0;
    return true;
}

// Stores the counts and returns 1 when the whole source was used, else 2.
inline long FinishConversion(unsigned* written, unsigned bytesWritten, unsigned* used,
                             unsigned bytesUsed, unsigned srcLen) {
    *written = bytesWritten;
    *used = bytesUsed;
    return bytesUsed == srcLen ? kNlsOk : kNlsPartial;
}

#endif
