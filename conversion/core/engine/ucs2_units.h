// Small helpers shared by the converters: UCS-2 units in machine order, the argument tests, and
// the common ending of a conversion (terminator, counts, 1 or 2).
#ifndef VQ_CONVERSION_UCS2_UNITS_H
#define VQ_CONVERSION_UCS2_UNITS_H

#include <cstring>

#include "status.h"

// The pivot encoding: every converter of a set converts into or out of it. The one name for it.
constexpr const char* kUCS2Name = "ISO-10646-UCS-2";

inline unsigned short loadUnit(const unsigned char* p) {
    unsigned short unit;
    std::memcpy(&unit, p, sizeof unit);
    return unit;
}

inline void storeUnit(unsigned char* p, unsigned short unit) {
    std::memcpy(p, &unit, sizeof unit);
}

// The argument test every converter makes before touching its buffers; the counts that can be
// stored are set to 0 so a failed call still describes what it did.
inline bool badConversionArguments(unsigned char* dst, unsigned* written, const unsigned char* src,
                                   unsigned* used) {
    if (dst != nullptr && written != nullptr && src != nullptr && used != nullptr) return false;
    if (written != nullptr) *written = 0;
    if (used != nullptr) *used = 0;
    return true;
}

// The stricter test of the table-driven converters: besides the buffers and counts, a call needs
// room and at least one source byte.
inline bool missingArgumentsOrRoom(unsigned char* dst, unsigned* written, unsigned dstMax,
                                   const unsigned char* src, unsigned srcLen, unsigned* used) {
    return dst == nullptr || written == nullptr || dstMax == 0 || src == nullptr || srcLen == 0 ||
           used == nullptr;
}

// The same test after setting to 0 whichever counts can be stored, so that a refused call still
// describes what it did.
inline bool clearCountsAndCheck(unsigned char* dst, unsigned* written, unsigned dstMax,
                                const unsigned char* src, unsigned srcLen, unsigned* used) {
    if (written != nullptr) *written = 0;
    if (used != nullptr) *used = 0;
    return missingArgumentsOrRoom(dst, written, dstMax, src, srcLen, used);
}

// The ends of a call into and out of UCS-2: a zero unit (or byte) after the output when it fits,
// then the counts.
inline void endUnits(unsigned char* dst, unsigned dstMax, unsigned out, unsigned* written,
                     unsigned in, unsigned* used) {
    if (dstMax - out >= 2) storeUnit(dst + out, 0);
    *written = out;
    *used = in;
}

inline void endBytes(unsigned char* dst, unsigned dstMax, unsigned out, unsigned* written,
                     unsigned in, unsigned* used) {
    if (out < dstMax) dst[out] = 0;
    *written = out;
    *used = in;
}

// Stores the counts and returns 1 when the whole source was used, else 2.
inline long finishConversion(unsigned* written, unsigned bytesWritten, unsigned* used,
                             unsigned bytesUsed, unsigned srcLen) {
    *written = bytesWritten;
    *used = bytesUsed;
    return bytesUsed == srcLen ? kNlsOk : kNlsPartial;
}

#endif
