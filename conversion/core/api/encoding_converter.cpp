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

// Turns a pair of encoding names into one converter and runs text through it call by call. The
// constructor settles the route; convert keeps the source bytes that were not used, and nextBuffer
// feeds them back until none remain, when finish closes the text. rem hands the kept bytes to the
// caller instead. These calls record their outcome in status_, so it must be read before the next
// one: even remainderSize sets it back to kNlsOk. Nothing here locks the object, so two threads
// must not use it at once.
EncodingConverter::EncodingConverter(const char* from, const char* to)
    : status_(kNlsOk),
      sourceName_(nullptr),
      targetName_(nullptr),
      leftoverSize_(0),
      leftover_(nullptr),
      remainderSize_(0),
      remainderCapacity_(0),
      remainderRead_(nullptr),
      remainder_(nullptr),
      nextBuffer_(false),
      converter_(nullptr) {
    sourceName_ = normalizedEncodingName(from);
    targetName_ = normalizedEncodingName(to);
    TEncodingRegistry* registry = readyRegistry();
    if (registry == nullptr) {
        status_ = NLS_ENCODING_NOT_FOUND;
        return;
    }
    // A direct entry whose factory cannot be reached counts as no direct converter.
    if (const TEncodingEntry* direct = registry->findEncodingEntry(sourceName_, targetName_)) {
        converter_ = registry->CreateEncodingConverter(direct);
    }
    if (converter_ == nullptr) {
        const TEncodingEntry* into = registry->findEncodingEntry(sourceName_, kUCS2Name);
        const TEncodingEntry* outOf = registry->findEncodingEntry(kUCS2Name, targetName_);
        if (into != nullptr && outOf != nullptr) {
            TEncodingConverter* first = registry->CreateEncodingConverter(into);
            if (first == nullptr) {
                status_ = NLS_NO_FROM_ENCODING;
                return;
            }
            TEncodingConverter* second = registry->CreateEncodingConverter(outOf);
            if (second == nullptr) {
                ::ReleaseEncodingConverter(first);
                status_ = NLS_NO_TO_ENCODING;
                return;
            }
            // Once this object exists, nothing here releases the two stages separately; if its
            // allocation fails, both are released by hand.
            converter_ =
                new (std::nothrow) TTwoStageConverter(sourceName_, targetName_, first, second);
            if (converter_ == nullptr) {
                ::ReleaseEncodingConverter(first);
                ::ReleaseEncodingConverter(second);
            }
        }
    }
    // A null converter_ means that no route was found or that the two-stage object could not be
    // allocated; both give NLS_ENCODING_NOT_FOUND.
    status_ = converter_ != nullptr ? converter_->GetStatus() : NLS_ENCODING_NOT_FOUND;
}

EncodingConverter::~EncodingConverter() {
    ::ReleaseEncodingConverter(converter_);
    std::free(remainder_);
    std::free(leftover_);
}

unsigned EncodingConverter::convert(const unsigned char* src, unsigned srcLen, unsigned char* dst,
                                    unsigned dstMax) {
    if (src == nullptr || srcLen == 0 || dst == nullptr || dstMax == 0) {
        status_ = NLS_PARAM_ERROR;
        return 0;
    }
    if (converter_ == nullptr) {
        status_ = NLS_NEW_CONVERTER_FAILED;
        return 0;
    }
    unsigned written = 0;
    unsigned used = 0;
    status_ = converter_->Convert(dst, &written, dstMax, src, srcLen, &used);
    // A used count above srcLen would wrap the subtraction below and leave a huge remainder, and
    // callers use the written count as an offset into dst, so both are clamped.
    if (used > srcLen) used = srcLen;
    if (written > dstMax) written = dstMax;

    remainderSize_ = srcLen - used;
    if (remainderSize_ == 0) {
        remainderRead_ = remainder_;
    } else if (nextBuffer_) {
        // The source is the remainder itself here, so moving the read position is enough: with 3
        // bytes kept and 2 used, it advances by 2 and 1 byte is left.
        remainderRead_ += used;
    } else {
        // A fresh call replaces what was kept before, so a caller that still needs those bytes
        // must take them with rem first. With 10 bytes given and 7 used, the last 3 are copied,
        // and the caller may then reuse its source buffer.
        if (remainderCapacity_ < remainderSize_) {
            unsigned char* larger = static_cast<unsigned char*>(std::malloc(remainderSize_));
            if (larger == nullptr) {
                // The unused bytes cannot be kept, so the remainder becomes empty; the returned
                // count still covers what was already written to dst.
                remainderSize_ = 0;
                remainderRead_ = remainder_;
                status_ = NLS_MEMORY_ALLOCATION_FAILED;
                return written;
            }
            std::free(remainder_);
            remainder_ = larger;
            remainderCapacity_ = remainderSize_;
        }
        std::memmove(remainder_, src + used, remainderSize_);
        remainderRead_ = remainder_;
    }
    return written;
}

unsigned EncodingConverter::nextBuffer(unsigned char* dst, unsigned dstMax) {
    if (dst == nullptr || dstMax == 0) {
        status_ = NLS_PARAM_ERROR;
        return 0;
    }
    // A two-stage converter may still hold converted text when no source bytes are left over.
    auto* twoStage = dynamic_cast<TTwoStageConverter*>(converter_);
    if (remainderSize_ == 0 && twoStage != nullptr && twoStage->pendingSize() > 0) {
        unsigned written = 0;
        unsigned used = 0;
        status_ = twoStage->Convert(dst, &written, dstMax, nullptr, 0, &used);
        return written;
    }
    if (remainderSize_ == 0 && dst != nullptr) {
        // Nothing kept: the text ends here. With nothing held back either, it is the empty call
        // it always was.
        unsigned written = finish(dst, dstMax);
        if (written > 0 || status_ != kNlsOk) return written;
    }
    // The flag tells convert that its source lies inside remainder_, so it must be cleared before
    // a fresh call. When nothing is kept, convert gets length 0 and returns 0 with
    // NLS_PARAM_ERROR, which is how a draining loop meets the end.
    nextBuffer_ = true;
    unsigned written = convert(remainderRead_, remainderSize_, dst, dstMax);
    nextBuffer_ = false;
    return written;
}

unsigned EncodingConverter::finish(unsigned char* dst, unsigned dstMax) {
    if (converter_ == nullptr) {
        status_ = NLS_NEW_CONVERTER_FAILED;
        return 0;
    }
    unsigned written = 0;
    status_ = converter_->finish(dst, &written, dstMax);
    return written > dstMax ? dstMax : written;
}

// Prepares the same converter for a new text: kept bytes are forgotten, but the remainder buffer
// and its capacity stay for reuse.
void EncodingConverter::reset() {
    leftoverSize_ = 0;
    remainderSize_ = 0;
    remainderRead_ = remainder_;
    nextBuffer_ = false;
    if (converter_ != nullptr) converter_->Reset();
    status_ = kNlsOk;
}

unsigned EncodingConverter::remainderSize() {
    status_ = kNlsOk;
    return remainderSize_;
}

// Taking the remainder is final: with 5 bytes kept and max 3, 3 are copied, the other 2 are
// dropped and the status is kNlsPartial. A null dst with max 0 just discards everything.
unsigned EncodingConverter::rem(unsigned char* dst, unsigned max) {
    if (dst == nullptr && max > 0) {
        status_ = NLS_PARAM_ERROR;
        return 0;
    }
    unsigned copied = remainderSize_ < max ? remainderSize_ : max;
    if (copied > 0) std::memcpy(dst, remainderRead_, copied);
    status_ = copied < remainderSize_ ? kNlsPartial : kNlsOk;
    remainderSize_ = 0;
    remainderRead_ = remainder_;
    return copied;
}

unsigned EncodingConverter::leftoverSize() {
    status_ = kNlsOk;
    return leftoverSize_;
}

unsigned EncodingConverter::leftover(unsigned char*, unsigned) {
    status_ = kNlsOk;
    return 0;
}

// Builds a temporary converter for the pair and asks it for the size; 0 means that no size can be
// given.
unsigned EncodingConverter::resultBufferSize(const unsigned char* src, unsigned srcLen,
                                             const char* from, const char* to) {
    EncodingConverter probe(from, to);
    if (probe.status() != kNlsOk || probe.converter_ == nullptr) return 0;
    // The base rule is factor x length + 2 in unsigned arithmetic: a size that would wrap cannot
    // be given, so none is.
    const TEncodingConverter* sizing = probe.converter_;
    if (auto* twoStage = dynamic_cast<const TTwoStageConverter*>(sizing))
        sizing = twoStage->secondStage();
    unsigned factor = sizing->bufferFactor();
    // With a 32-bit unsigned and factor 2 the limit is 2147483646, which gives 4294967294; one
    // byte more would wrap to 0.
    if (factor != 0 && srcLen > (UINT_MAX - 2) / factor) return 0;
    unsigned size = 0;
    if (probe.converter_->TargetBufferSize(src, srcLen, &size) != kNlsOk) return 0;
    return size;
}

bool EncodingConverter::exists(const char* from, const char* to) {
    // Normalising sets the registry up on first use, so it has to come before the registry is
    // fetched.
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
