// The bases of the stateful converters of libvqcck31 (HZ, ISO-2022-KR, ISO-2022-CN): an
// escape-sequence encoding over an inner EUC converter of this library, owned by the converter,
// and a shift state that persists from call to call; and, for the decoders, the one decode loop
// they share.
#ifndef VQ_CONVERSION_CCK_STATEFUL_CONVERTER_H
#define VQ_CONVERSION_CCK_STATEFUL_CONVERTER_H

#include <cstdint>

#include "t_encoding_converter.h"

class TStatefulEncodingConverter : public TEncodingConverter {
  public:
    ~TStatefulEncodingConverter() override { ::ReleaseEncodingConverter(inner_); }
    uint16_t shiftState() const { return shiftState_; }

  protected:
    // Main character-set id of the stateful converters (an escape-sequence encoding).
    static constexpr unsigned short kStatefulId = 515;

    // Takes the inner converter over; a null one (allocation failed) leaves the status -1002, and
    // every Convert refuses with it. Subclasses set the initial shift state in their Reset.
    TStatefulEncodingConverter(const char* fromName, const char* toName, TEncodingConverter* inner)
        : TEncodingConverter(fromName, toName, nullptr, nullptr, nullptr, kStatefulId, 2, nullptr,
                             0, kIntoUCS2),
          inner_(inner),
          shiftState_(0) {
        if (inner_ == nullptr) status_ = NLS_MEMORY_ALLOCATION_FAILED;
    }

    TEncodingConverter* inner_;
    uint16_t shiftState_;
};

// A stateful decoder into UCS-2. Convert runs the shared loop: the bytes at the read position go
// first to readControl, which takes shift and escape sequences (changing the state); any other
// byte starts a character, which decodeCharacter turns into one unit. The loop stops with -1304
// when the source ends inside a sequence or character, and with the decoder's own short-room
// result when the room for one more unit and the terminator runs out.
class TStatefulDecoder : public TStatefulEncodingConverter {
  public:
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) final;

  protected:
    // What readControl made of the bytes at the read position.
    struct Control {
        enum Kind { kCharacter, kSequence, kSourceEnds };
        Kind kind = kCharacter;
        unsigned taken = 0;      // kSequence: the bytes it took
        bool needsRoom = false;  // kSequence: it may only be taken with room for a unit
        bool emitsUnit = false;  // kSequence: it stands for `unit`
        uint16_t unit = 0;
    };

    TStatefulDecoder(const char* fromName, TEncodingConverter* inner, long shortRoomResult);

    // `left` (at least 1) bytes remain at p.
    virtual Control readControl(const unsigned char* p, unsigned left) = 0;
    // Decodes the character at p into *unit and says how many bytes it took; false when the
    // source ends inside it. `scratch` has room for one inner decoder call.
    virtual bool decodeCharacter(unsigned char* scratch, const unsigned char* p, unsigned left,
                                 uint16_t* unit, unsigned* taken) = 0;
    virtual bool innerMissing() const { return inner_ == nullptr; }

  private:
    long shortRoomResult_;
};

#endif
