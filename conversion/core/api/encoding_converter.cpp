// The conversion facade: picks a direct converter or chains two through UCS-2, and keeps the
// unconsumed tail of each conversion for the caller's next call.
#include "encoding_converter.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "encoding_registry.h"
#include "two_stage_converter.h"
#include "ucs2_units.h"

EncodingConverter::EncodingConverter(const char* from, const char* to)
    : fStatus(kNlsOk),
      fSourceName(nullptr),
      fTargetName(nullptr),
      fLeftoverSize(0),
      fLeftover(nullptr),
      fRemainderSize(0),
      fRemainderCapacity(0),
      fRemainderRead(nullptr),
      fRemainder(nullptr),
      fNextBuffer(false),
      fConverter(nullptr) {
    fSourceName = normalizedEncodingName(from);
    fTargetName = normalizedEncodingName(to);
    if (getEncodingRegistry() == nullptr && NLS_EncInitialize(nullptr, nullptr) != 1) {
        fStatus = NLS_ENCODING_NOT_FOUND;
        return;
    }
    TEncodingRegistry* registry = getEncodingRegistry();
    if (registry == nullptr) {
        fStatus = NLS_ENCODING_NOT_FOUND;
        return;
    }
    // A direct entry whose factory cannot be reached counts as no direct converter.
    if (const TEncodingEntry* direct = registry->FindEncodingEntry(fSourceName, fTargetName)) {
        fConverter = registry->CreateEncodingConverter(direct);
    }
    if (fConverter == nullptr) {
        const TEncodingEntry* into = registry->FindEncodingEntry(fSourceName, kUCS2Name);
        const TEncodingEntry* outOf = registry->FindEncodingEntry(kUCS2Name, fTargetName);
        if (into != nullptr && outOf != nullptr) {
            TEncodingConverter* first = registry->CreateEncodingConverter(into);
            if (first == nullptr) {
                fStatus = NLS_NO_FROM_ENCODING;
                return;
            }
            TEncodingConverter* second = registry->CreateEncodingConverter(outOf);
            if (second == nullptr) {
                ::ReleaseEncodingConverter(first);
                fStatus = NLS_NO_TO_ENCODING;
                return;
            }
            fConverter =
                new (std::nothrow) TTwoStageConverter(fSourceName, fTargetName, first, second);
            if (fConverter == nullptr) {
                ::ReleaseEncodingConverter(first);
                ::ReleaseEncodingConverter(second);
            }
        }
    }
    fStatus = fConverter != nullptr ? fConverter->GetStatus() : NLS_ENCODING_NOT_FOUND;
}

EncodingConverter::~EncodingConverter() {
    ::ReleaseEncodingConverter(fConverter);
    std::free(fRemainder);
    std::free(fLeftover);
}

unsigned EncodingConverter::convert(const unsigned char* src, unsigned srcLen, unsigned char* dst,
                                    unsigned dstMax) {
    if (src == nullptr || srcLen == 0 || dst == nullptr || dstMax == 0) {
        fStatus = NLS_PARAM_ERROR;
        return 0;
    }
    if (fConverter == nullptr) {
        fStatus = NLS_NEW_CONVERTER_FAILED;
        return 0;
    }
    unsigned written = 0;
    unsigned used = 0;
    fStatus = fConverter->Convert(dst, &written, dstMax, src, srcLen, &used);
    if (used > srcLen) used = srcLen;
    if (written > dstMax) written = dstMax;

    fRemainderSize = srcLen - used;
    if (fRemainderSize == 0) {
        fRemainderRead = fRemainder;
    } else if (fNextBuffer) {
        fRemainderRead += used;
    } else {
        if (fRemainderCapacity < fRemainderSize) {
            unsigned char* larger = static_cast<unsigned char*>(std::malloc(fRemainderSize));
            if (larger == nullptr) {
                fRemainderSize = 0;
                fRemainderRead = fRemainder;
                fStatus = NLS_MEMORY_ALLOCATION_FAILED;
                return written;
            }
            std::free(fRemainder);
            fRemainder = larger;
            fRemainderCapacity = fRemainderSize;
        }
        std::memmove(fRemainder, src + used, fRemainderSize);
        fRemainderRead = fRemainder;
    }
    return written;
}

unsigned EncodingConverter::nextBuffer(unsigned char* dst, unsigned dstMax) {
    if (dst == nullptr || dstMax == 0) {
        fStatus = NLS_PARAM_ERROR;
        return 0;
    }
    // A two-stage converter may still hold converted text when no source bytes are left over.
    auto* twoStage = dynamic_cast<TTwoStageConverter*>(fConverter);
    if (fRemainderSize == 0 && twoStage != nullptr && twoStage->PendingSize() > 0) {
        unsigned written = 0;
        unsigned used = 0;
        fStatus = twoStage->Convert(dst, &written, dstMax, nullptr, 0, &used);
        return written;
    }
    if (fRemainderSize == 0 && dst != nullptr) {
        // Nothing kept: the text ends here. With nothing held back either, it is the empty call
        // it always was.
        unsigned written = finish(dst, dstMax);
        if (written > 0 || fStatus != kNlsOk) return written;
    }
    fNextBuffer = true;
    unsigned written = convert(fRemainderRead, fRemainderSize, dst, dstMax);
    fNextBuffer = false;
    return written;
}

unsigned EncodingConverter::finish(unsigned char* dst, unsigned dstMax) {
    if (fConverter == nullptr) {
        fStatus = NLS_NEW_CONVERTER_FAILED;
        return 0;
    }
    unsigned written = 0;
    fStatus = fConverter->Finish(dst, &written, dstMax);
    return written > dstMax ? dstMax : written;
}

void EncodingConverter::reset() {
    fLeftoverSize = 0;
    fRemainderSize = 0;
    fRemainderRead = fRemainder;
    fNextBuffer = false;
    if (fConverter != nullptr) fConverter->Reset();
    fStatus = kNlsOk;
}

unsigned EncodingConverter::remainderSize() {
    fStatus = kNlsOk;
    return fRemainderSize;
}

unsigned EncodingConverter::rem(unsigned char* dst, unsigned max) {
    if (dst == nullptr && max > 0) {
        fStatus = NLS_PARAM_ERROR;
        return 0;
    }
    unsigned copied = fRemainderSize < max ? fRemainderSize : max;
    if (copied > 0) std::memcpy(dst, fRemainderRead, copied);
    fStatus = copied < fRemainderSize ? kNlsPartial : kNlsOk;
    fRemainderSize = 0;
    fRemainderRead = fRemainder;
    return copied;
}

unsigned EncodingConverter::leftoverSize() {
    fStatus = kNlsOk;
    return fLeftoverSize;
}

unsigned EncodingConverter::leftover(unsigned char*, unsigned) {
    fStatus = kNlsOk;
    return 0;
}

unsigned EncodingConverter::resultBufferSize(const unsigned char* src, unsigned srcLen,
                                             const char* from, const char* to) {
    EncodingConverter probe(from, to);
    if (probe.status() != kNlsOk || probe.fConverter == nullptr) return 0;
    // The base rule is factor x length + 2 in unsigned arithmetic: a size that would wrap cannot
    // be given, so none is.
    const TEncodingConverter* sizing = probe.fConverter;
    if (auto* twoStage = dynamic_cast<const TTwoStageConverter*>(sizing))
        sizing = twoStage->SecondStage();
    unsigned factor = sizing->BufferFactor();
    if (factor != 0 && srcLen > (UINT_MAX - 2) / factor) return 0;
    unsigned size = 0;
    if (probe.fConverter->TargetBufferSize(src, srcLen, &size) != kNlsOk) return 0;
    return size;
}

bool EncodingConverter::exists(const char* from, const char* to) {
    const char* source = normalizedEncodingName(from);
    const char* target = normalizedEncodingName(to);
    TEncodingRegistry* registry = getEncodingRegistry();
    if (registry == nullptr) return false;
    return registry->EnumerateEncodingConverters(source, target) > 0;
}

unsigned EncodingConverter::unicodeStringLength(const unsigned short* s) {
    unsigned n = 0;
    if (s == nullptr) return 0;
    while (s[n] != 0) ++n;
    return n;
}

unsigned short EncodingConverter::intermidiateCSIDForUnicodeConversion(short id) {
    if (id == 515) return 260;
    if (id == 525) return 1292;
    return 0;
}
