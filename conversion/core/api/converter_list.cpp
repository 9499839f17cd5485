// The list of converter pairs. Names point into the registry's entries; a pair reached only in
// two stages through UCS-2 is listed as one pair.
#include "converter_list.h"

#include <cstring>
#include <new>

#include "encoding_converter.h"
#include "encoding_registry.h"
#include "ucs2_units.h"

// Collects the matching pairs once, in the constructor, and then hands them out by position.
// Normalising the names comes first because it sets the registry up when there is none, and
// registry_ is read after that. The two arrays belong to the list, but the strings in them are the
// registry's, so a list must not be read once the registry is deleted.
EncondingConverterList::EncondingConverterList(const char* from, const char* to)
    : status_(kNlsOk),
      from_(EncodingConverter::normalizedEncodingName(from)),
      to_(EncodingConverter::normalizedEncodingName(to)),
      count_(0),
      fromNames_(nullptr),
      toNames_(nullptr),
      registry_(EncodingConverter::getEncodingRegistry()) {
    if (registry_ == nullptr) {
        status_ = NLS_ENCODING_NOT_FOUND;
        return;
    }
    const int entries = registry_->EncodingCount();
    // At least one slot is allocated, since the two-stage pair below is written to slot 0.
    const unsigned capacity = entries > 0 ? static_cast<unsigned>(entries) : 1;
    fromNames_ = new (std::nothrow) const char*[capacity];
    toNames_ = new (std::nothrow) const char*[capacity];
    if (fromNames_ == nullptr || toNames_ == nullptr) {
        status_ = NLS_MEMORY_ALLOCATION_FAILED;
        return;
    }
    registry_->ListEncodingConverters(from_, to_, fromNames_, toNames_, capacity, &count_);
    // The route through UCS-2 is looked up only when no pair matched and neither name is a
    // pattern.
    if (count_ != 0 || from_[0] == '*' || to_[0] == '*') return;
    const TEncodingEntry* into = registry_->findEncodingEntry(from_, kUCS2Name);
    const TEncodingEntry* outOf = registry_->findEncodingEntry(kUCS2Name, to_);
    if (into != nullptr && outOf != nullptr) {
        fromNames_[0] = into->source();
        toNames_[0] = outOf->target();
        count_ = 1;
    }
}

EncondingConverterList::~EncondingConverterList() {
    delete[] fromNames_;
    delete[] toNames_;
}

unsigned EncondingConverterList::count() {
    status_ = kNlsOk;
    return count_;
}

void EncondingConverterList::index(unsigned i, char* from, char* to) {
    // Both buffers are emptied before the check, so a caller that ignores the status still reads
    // an empty string.
    if (from != nullptr) from[0] = '\0';
    if (to != nullptr) to[0] = '\0';
    if (i >= count_ || from == nullptr || to == nullptr) {
        status_ = NLS_PARAM_ERROR;
        return;
    }
    std::strcpy(from, fromNames_[i]);  // registry names have at most 63 bytes
    std::strcpy(to, toNames_[i]);
    status_ = kNlsOk;
}
