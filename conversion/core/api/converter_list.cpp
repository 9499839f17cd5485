// The list of converter pairs. Names point into the registry's entries; a pair reached only in
// two stages through UCS-2 is listed as one pair.
#include "converter_list.h"

#include <cstring>
#include <new>

#include "encoding_converter.h"
#include "encoding_registry.h"
#include "ucs2_units.h"

EncondingConverterList::EncondingConverterList(const char* from, const char* to)
    : fStatus(kNlsOk),
      fFrom(EncodingConverter::normalizedEncodingName(from)),
      fTo(EncodingConverter::normalizedEncodingName(to)),
      fCount(0),
      fFromNames(nullptr),
      fToNames(nullptr),
      fRegistry(EncodingConverter::getEncodingRegistry()) {
    if (fRegistry == nullptr) {
        fStatus = NLS_ENCODING_NOT_FOUND;
        return;
    }
    const int entries = fRegistry->EncodingCount();
    const unsigned capacity = entries > 0 ? static_cast<unsigned>(entries) : 1;
    fFromNames = new (std::nothrow) const char*[capacity];
    fToNames = new (std::nothrow) const char*[capacity];
    if (fFromNames == nullptr || fToNames == nullptr) {
        fStatus = NLS_MEMORY_ALLOCATION_FAILED;
        return;
    }
    fRegistry->ListEncodingConverters(fFrom, fTo, fFromNames, fToNames, capacity, &fCount);
    if (fCount != 0 || fFrom[0] == '*' || fTo[0] == '*') return;
    const TEncodingEntry* into = fRegistry->FindEncodingEntry(fFrom, kUCS2Name);
    const TEncodingEntry* outOf = fRegistry->FindEncodingEntry(kUCS2Name, fTo);
    if (into != nullptr && outOf != nullptr) {
        fFromNames[0] = into->source();
        fToNames[0] = outOf->target();
        fCount = 1;
    }
}

EncondingConverterList::~EncondingConverterList() {
    delete[] fFromNames;
    delete[] fToNames;
}

unsigned EncondingConverterList::count() {
    fStatus = kNlsOk;
    return fCount;
}

void EncondingConverterList::index(unsigned i, char* from, char* to) {
    if (from != nullptr) from[0] = '\0';
    if (to != nullptr) to[0] = '\0';
    if (i >= fCount || from == nullptr || to == nullptr) {
        fStatus = NLS_PARAM_ERROR;
        return;
    }
    std::strcpy(from, fFromNames[i]);  // registry names have at most 63 bytes
    std::strcpy(to, fToNames[i]);
    fStatus = kNlsOk;
}
