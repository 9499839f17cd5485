// The converter base: construction, buffer sizing, and the dispatch of Convert by
// direction. The table-driven conversions and table loading are the table engine's.
#include "t_encoding_converter.h"

TEncodingConverter::TEncodingConverter(const char* fromName, const char* toName,
                                       const UnicodeTableSet* tableSet,
                                       const UnicodeTableList* fromUCS2List,
                                       const UnicodeTableList* toUCS2List, unsigned short mainId,
                                       unsigned short bufferFactor, resourceMapTable* resourceMap,
                                       unsigned moduleReference, char direction)
    : fFromName(fromName),
      fToName(toName),
      fTableSet(tableSet),
      fFromUCS2List(fromUCS2List),
      fToUCS2List(toUCS2List),
      fMainId(mainId),
      fBufferFactor(bufferFactor),
      fResourceMap(resourceMap),
      fModuleReference(moduleReference),
      fDirection(direction),
      fFromUCS2Set(),
      fToUCS2Set(),
      fLoadedCount(0),
      fStatus(kNlsOk) {
    for (int i = 0; i < 4; ++i) {
        fFromUCS2Set.slots[i] = UnicodeTableSlot{0, 0xFF, 0x00};
        fToUCS2Set.slots[i] = UnicodeTableSlot{0, 0xFF, 0x00};
    }
    // Only converters given a resource map are table-driven; the others never touch the sets.
    if (fResourceMap == nullptr) return;
    uTableSet* set = fDirection == kOutOfUCS2 ? &fFromUCS2Set : &fToUCS2Set;
    fStatus = LoadUCS2TableSet(fMainId, set, fDirection);
}

void TEncodingConverter::Reset() {}

long TEncodingConverter::Finish(unsigned char*, unsigned* written, unsigned) {
    if (written != nullptr) *written = 0;
    return kNlsOk;
}

TEncodingConverter::~TEncodingConverter() {}

void TEncodingConverter::ReleaseEncodingConverter() {
    delete this;
}

long TEncodingConverter::TargetBufferSize(const unsigned char*, unsigned srcLen, unsigned* size) {
    if (size != nullptr) *size = fBufferFactor * srcLen + 2;
    return kNlsOk;
}

long TEncodingConverter::Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                                 const unsigned char* src, unsigned srcLen, unsigned* used) {
    if (fDirection == kOutOfUCS2)
        return ConvertFromUnicode(dst, written, dstMax, src, srcLen, used);
    return ConvertToUnicode(dst, written, dstMax, src, srcLen, used);
}

long TEncodingConverter::GetStatus() {
    return fStatus;
}
