// Values of resource-bundle blocks.
#include "vquni/resource_data.h"

#include <new>

// Keeps the text of resource blocks as a flat list, as a table of rows or as a map from tag to
// string. The two lists take over arrays built by the caller and free them in their destructors.
// The map stores its own copies of tag and text, and each hash table is given a deleter that casts
// a stored value back to its real type before freeing it.
ResourceBundleData::~ResourceBundleData() {}

const char StringList::fgClassID = 0;
const char String2dList::fgClassID = 0;
const char TaggedList::fgClassID = 0;

StringList::StringList(UnicodeString* strings, int32_t count) : count_(count), strings_(strings) {}
StringList::~StringList() {
    delete[] strings_;
}

String2dList::String2dList(UnicodeString** rows, int32_t rowCount, int32_t columnCount)
    : rowCount_(rowCount), colCount_(columnCount), strings_(rows) {}

String2dList::~String2dList() {
    for (int32_t r = 0; r < rowCount_; ++r) delete[] strings_[r];
    delete[] strings_;
}

TaggedList::TaggedList() : hashtable_(true, deleteValue) {}
TaggedList::~TaggedList() {}

bool TaggedList::put(const UnicodeString& tag, const UnicodeString& data) {
    UnicodeStringKey* key = new (std::nothrow) UnicodeStringKey(tag);
    UnicodeString* value = new (std::nothrow) UnicodeString(data);
    // Deleting null does nothing, so this one path cleans up whichever allocation succeeded.
    if (key == nullptr || value == nullptr || key->string().isBogus() || value->isBogus() ||
        hashtable_.slotCount() == 0) {
        delete key;
        delete value;
        return false;
    }
    // Asked before the put, since afterwards the tag is found either way.
    const bool present = hashtable_.get(*key) != nullptr;
    hashtable_.put(key, value);
    if (present) delete key;  // the table keeps the key it had
    return true;
}

const UnicodeString* TaggedList::get(const UnicodeString& tag) const {
    return static_cast<const UnicodeString*>(hashtable_.get(UnicodeStringKey(tag)));
}

void TaggedList::deleteValue(void* value) {
    delete static_cast<UnicodeString*>(value);
}

RBHashtable::RBHashtable() : Hashtable(true, valueDeleter) {}
RBHashtable::~RBHashtable() {}

void RBHashtable::valueDeleter(void* value) {
    delete static_cast<ResourceBundleData*>(value);
}
