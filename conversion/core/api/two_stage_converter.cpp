// Two-stage conversion through UCS-2. The intermediate buffer is sized from the larger of the
// target room and the source length, which holds the UCS-2 form of any source the first stages
// of this library produce (at most two bytes per source byte, plus a terminator).
#include "two_stage_converter.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "utf8_converters.h"
#include "utf8_one_pass.h"

TTwoStageConverter::TTwoStageConverter(const char* from, const char* to, TEncodingConverter* first,
                                       TEncodingConverter* second)
    : TEncodingConverter(from, to, nullptr, nullptr, nullptr, 0, 2, nullptr, 0, kIntoUCS2),
      intermediate_(nullptr),
      intermediateLength_(0),
      scratch_(nullptr),
      scratchSize_(0),
      second_(second),
      first_(first),
      intoUtf8_(dynamic_cast<TUnicodeToUTF8Converter*>(second) != nullptr
                    ? dynamic_cast<TIntoUtf8*>(first)
                    : nullptr),
      outOfUtf8_(dynamic_cast<TUTF8ToUnicodeConverter*>(first) != nullptr
                     ? dynamic_cast<TOutOfUtf8*>(second)
                     : nullptr) {}

TTwoStageConverter::~TTwoStageConverter() {
    ::ReleaseEncodingConverter(second_);
    ::ReleaseEncodingConverter(first_);
    std::free(intermediate_);
    std::free(scratch_);
}

// Callers convert line by line or in small pieces, so one buffer kept across calls saves an
// allocation and a release per call; it only grows, to the largest call the caller made.
unsigned char* TTwoStageConverter::scratch(unsigned size) {
    if (size <= scratchSize_) return scratch_;
    unsigned char* larger = static_cast<unsigned char*>(std::malloc(size));
    if (larger == nullptr) return nullptr;
    std::free(scratch_);
    scratch_ = larger;
    scratchSize_ = size;
    return scratch_;
}

void TTwoStageConverter::Reset() {
    std::free(intermediate_);
    intermediate_ = nullptr;
    intermediateLength_ = 0;
    if (first_ != nullptr) first_->Reset();
    if (second_ != nullptr) second_->Reset();
}

long TTwoStageConverter::TargetBufferSize(const unsigned char* src, unsigned srcLen,
                                          unsigned* size) {
    return second_->TargetBufferSize(src, srcLen, size);
}

long TTwoStageConverter::keepPending(const unsigned char* rest, unsigned length) {
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
    if (copy == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    std::memcpy(copy, rest, length);
    std::free(intermediate_);
    intermediate_ = copy;
    intermediateLength_ = length;
    return kNlsOk;
}

long TTwoStageConverter::deliverPending(unsigned char* dst, unsigned dstMax, unsigned* written) {
    unsigned taken = 0;
    long status =
        second_->Convert(dst, written, dstMax, intermediate_, intermediateLength_, &taken);
    taken = std::min(taken, intermediateLength_);
    intermediateLength_ -= taken;
    std::memmove(intermediate_, intermediate_ + taken, intermediateLength_);
    if (intermediateLength_ == 0) {
        std::free(intermediate_);
        intermediate_ = nullptr;
        return kNlsOk;
    }
    return status < 0 && status != NLS_CONVERSION_BUFFER_OVERFLOW &&
                   status != NLS_CONVERSION_SOURCE_EXHAUSTED
               ? status
               : kNlsPartial;
}

long TTwoStageConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                 const unsigned char* src, unsigned srcLen, unsigned* used) {
    if (used != nullptr) *used = 0;
    if (written != nullptr) *written = 0;
    if (dst == nullptr || written == nullptr || used == nullptr) return NLS_PARAM_ERROR;

    unsigned out = 0;
    if (intermediateLength_ > 0) {
        long status = deliverPending(dst, dstMax, &out);
        *written = out;
        if (status != kNlsOk) return status;  // still holding text: take nothing new yet
    }
    if (src == nullptr || srcLen == 0) return kNlsOk;

    const unsigned room = dstMax - out;
    // One pass where both ends allow it and the room holds any result.
    long direct = kNlsOk;
    if (out == 0 && room / 3 > srcLen &&
        ((intoUtf8_ != nullptr &&
          intoUtf8_->convertIntoUtf8(dst, written, src, srcLen, used, &direct)) ||
         (outOfUtf8_ != nullptr &&
          outOfUtf8_->convertFromUtf8(dst, written, src, srcLen, used, &direct))))
        return direct;
    unsigned long long size = 2ull * std::max(room, srcLen) + 4;
    if (size > UINT_MAX) size = UINT_MAX - 1;  // an even number of bytes
    unsigned char* intermediate = scratch(static_cast<unsigned>(size));
    if (intermediate == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;

    unsigned length = 0;
    long first =
        first_->Convert(intermediate, &length, static_cast<unsigned>(size), src, srcLen, used);
    if (first == NLS_PARAM_ERROR) return first;
    length = std::min(length, static_cast<unsigned>(size));

    long result = kNlsOk;
    if (first == NLS_CONVERSION_SOURCE_EXHAUSTED || first < 0) {
        result = first;
    } else if (*used < srcLen) {
        result = kNlsPartial;
    }
    if (length > 0) {
        unsigned taken = 0;
        unsigned part = 0;
        long second = second_->Convert(dst + out, &part, room, intermediate, length, &taken);
        out += part;
        if (second != kNlsOk && taken < length) {
            long kept = keepPending(intermediate + taken, length - taken);
            if (kept != kNlsOk)
                result = kept;
            else if (second < 0 && second != NLS_CONVERSION_BUFFER_OVERFLOW &&
                     second != NLS_CONVERSION_SOURCE_EXHAUSTED)
                result = second;
            else
                result = kNlsPartial;
        }
    }
    *written = out;
    return result;
}

long TTwoStageConverter::finish(unsigned char* dst, unsigned* written, unsigned dstMax) {
    if (written == nullptr) return NLS_PARAM_ERROR;
    *written = 0;
    unsigned out = 0;
    if (intermediateLength_ > 0) {
        long status = deliverPending(dst, dstMax, &out);
        *written = out;
        if (status != kNlsOk) return status;
    }
    // The first stages of this library hold back no UCS-2 text at the end, only a verdict.
    unsigned none = 0;
    long first = first_->finish(nullptr, &none, 0);
    unsigned tail = 0;
    long second = second_->finish(dst == nullptr ? nullptr : dst + out, &tail, dstMax - out);
    *written = out + tail;
    return second != kNlsOk ? second : first;
}
