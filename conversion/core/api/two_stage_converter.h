// TTwoStageConverter: a conversion between two encodings chained through UCS-2. Intermediate text
// that the second stage could not take (its target was full) is kept and delivered first on the
// next call, so nothing is lost when the caller's buffer is small.
#ifndef VQ_CONVERSION_TWO_STAGE_CONVERTER_H
#define VQ_CONVERSION_TWO_STAGE_CONVERTER_H

#include "t_encoding_converter.h"

class TIntoUtf8;
class TOutOfUtf8;

class TTwoStageConverter : public TEncodingConverter {
  public:
    // Takes ownership of both stages.
    TTwoStageConverter(const char* from, const char* to, TEncodingConverter* first,
                       TEncodingConverter* second);
    ~TTwoStageConverter() override;

    void Reset() override;
    long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size) override;
    // A call with no source only delivers the kept intermediate text.
    long Convert(unsigned char* dst, unsigned* written, unsigned dstMax, const unsigned char* src,
                 unsigned srcLen, unsigned* used) override;
    // Delivers the kept intermediate text, then ends both stages.
    long finish(unsigned char* dst, unsigned* written, unsigned dstMax) override;

    // Bytes of UCS-2 text converted by the first stage but not yet taken by the second.
    unsigned pendingSize() const { return intermediateLength_; }
    const TEncodingConverter* secondStage() const { return second_; }

  private:
    long deliverPending(unsigned char* dst, unsigned dstMax, unsigned* written);
    long keepPending(const unsigned char* rest, unsigned length);
    unsigned char* scratch(unsigned size);

    unsigned char* intermediate_;
    unsigned intermediateLength_;
    unsigned char* scratch_;  // the first stage's output, reused from call to call
    unsigned scratchSize_;
    TEncodingConverter* second_;
    TEncodingConverter* first_;
    // The first stage when it can write UTF-8 itself and the second is the UTF-8 encoder: then a
    // call with room for any result skips the UCS-2 text between them.
    TIntoUtf8* intoUtf8_;
    // Likewise the second stage, when the first is the UTF-8 decoder.
    TOutOfUtf8* outOfUtf8_;
};

#endif
