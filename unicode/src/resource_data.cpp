// Values of resource-bundle blocks.
#include "vquni/resource_data.h"

ResourceBundleData::~ResourceBundleData() {}

const char StringList::fgClassID = 0;
const char String2dList::fgClassID = 0;
const char TaggedList::fgClassID = 0;

StringList::StringList(UnicodeString* strings, int32_t count) : fCount(count), fStrings(strings) {}
StringList::~StringList() {
    delete[] fStrings;
}

String2dList::String2dList(UnicodeString** rows, int32_t rowCount, int32_t columnCount)
    : fRowCount(rowCount), fColCount(columnCount), fStrings(rows) {}

String2dList::~String2dList() {
    for (int32_t r = 0; r < fRowCount; ++r) delete[] fStrings[r];
    delete[] fStrings;
}

TaggedList::TaggedList() : fHashtable(true, deleteValue) {}
TaggedList::~TaggedList() {}

void TaggedList::put(const UnicodeString& tag, const UnicodeString& data) {
    UnicodeStringKey* key = new UnicodeStringKey(tag);
    const bool present = fHashtable.get(*key) != nullptr;
    fHashtable.put(key, new UnicodeString(data));
    if (present) delete key;  // the table keeps the key it had
}

const UnicodeString* TaggedList::get(const UnicodeString& tag) const {
    return static_cast<const UnicodeString*>(fHashtable.get(UnicodeStringKey(tag)));
}

void TaggedList::deleteValue(void* value) {
    delete static_cast<UnicodeString*>(value);
}

RBHashtable::RBHashtable() : Hashtable(true, valueDeleter) {}
RBHashtable::~RBHashtable() {}

void RBHashtable::valueDeleter(void* value) {
    delete static_cast<ResourceBundleData*>(value);
}
