// The base of the stateful converters of libvqcck31 (HZ, ISO-2022-KR, ISO-2022-CN): an
// escape-sequence encoding over an inner EUC converter of this library, owned by the converter,
// and a shift state that persists from call to call.
#ifndef VQ_CONVERSION_CCK_STATEFUL_CONVERTER_H
#define VQ_CONVERSION_CCK_STATEFUL_CONVERTER_H

#include <cstdint>

#include "t_encoding_converter.h"

class TStatefulEncodingConverter : public TEncodingConverter {
  public:
    ~TStatefulEncodingConverter() override { ::ReleaseEncodingConverter(fInner); }
    uint16_t ShiftState() const { return fShiftState; }

  protected:
    // Main character-set id of the stateful converters (an escape-sequence encoding).
    static constexpr unsigned short kStatefulId = 515;

    // Takes the inner converter over; a null one (allocation failed) leaves the status -1002, and
    // every Convert refuses with it. Subclasses set the initial shift state in their Reset.
    TStatefulEncodingConverter(const char* fromName, const char* toName, TEncodingConverter* inner)
        : TEncodingConverter(fromName, toName, nullptr, nullptr, nullptr, kStatefulId, 2, nullptr,
                             0, kIntoUCS2),
          fInner(inner),
          fShiftState(0) {
        if (fInner == nullptr) fStatus = NLS_MEMORY_ALLOCATION_FAILED;
    }

    TEncodingConverter* fInner;
    uint16_t fShiftState;
};

#endif
