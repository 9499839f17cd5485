// The converter base: construction, buffer sizing, and the dispatch of Convert by
// direction. The table-driven conversions and table loading are the table engine's.
#include "t_encoding_converter.h"

TEncodingConverter::TEncodingConverter(const char* fromName, const char* toName,
                                       const UnicodeTableSet* tableSet,
                                       const UnicodeTableList* fromUCS2List,
                                       const UnicodeTableList* toUCS2List, unsigned short mainId,
                                       unsigned short bufferFactor, resourceMapTable* resourceMap,
                                       unsigned moduleReference, char direction)
    : fromName_(fromName),
      toName_(toName),
      tableSet_(tableSet),
      fromUCS2List_(fromUCS2List),
      toUCS2List_(toUCS2List),
      mainId_(mainId),
      bufferFactor_(bufferFactor),
      resourceMap_(resourceMap),
      moduleReference_(moduleReference),
      direction_(direction),
      fromUCS2Set_(),
      toUCS2Set_(),
      loadedCount_(0),
      status_(kNlsOk) {
    // A range from 0xFF down to 0x00 is empty, so no first byte can match a slot that was never
    // loaded.
    for (int i = 0; i < 4; ++i) {
        fromUCS2Set_.slots[i] = UnicodeTableSlot{0, 0xFF, 0x00};
        toUCS2Set_.slots[i] = UnicodeTableSlot{0, 0xFF, 0x00};
    }
    // Only converters given a resource map are table-driven; the others never touch the sets.
    if (resourceMap_ == nullptr) return;
    uTableSet* set = direction_ == kOutOfUCS2 ? &fromUCS2Set_ : &toUCS2Set_;
    // A constructor returns nothing, so a failed load is kept in status_. ConvertToUnicode and
    // ConvertFromUnicode return it before they touch a table.
    status_ = LoadUCS2TableSet(mainId_, set, direction_);
}

void TEncodingConverter::Reset() {}

// The target is left untouched, without even a terminator; the zero count lets a caller add it to
// its total unconditionally.
long TEncodingConverter::finish(unsigned char*, unsigned* written, unsigned) {
    if (written != nullptr) *written = 0;
    return kNlsOk;
}

TEncodingConverter::~TEncodingConverter() {}

// The virtual destructor makes this destroy the derived object too. The converter must come from
// new and must not be used afterwards.
void TEncodingConverter::ReleaseEncodingConverter() {
    delete this;
}

// With factor 2, 5 source bytes give 12: ten for the units and two for a UCS-2 terminator.
long TEncodingConverter::TargetBufferSize(const unsigned char*, unsigned srcLen, unsigned* size) {
    if (size != nullptr) *size = bufferFactor_ * srcLen + 2;
    return kNlsOk;
}

long TEncodingConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                 const unsigned char* src, unsigned srcLen, unsigned* used) {
    // This is the same test the constructor uses to choose a set, so the half called here reads
    // the set that was loaded.
    if (direction_ == kOutOfUCS2)
        return ConvertFromUnicode(dst, written, dstMax, src, srcLen, used);
    return ConvertToUnicode(dst, written, dstMax, src, srcLen, used);
}

long TEncodingConverter::GetStatus() {
    return status_;
}
