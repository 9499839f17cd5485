// The string-keyed table (FNV-1a over the key's bytes, exact comparison, private key copies) and
// the iterator over any table.
#include "simple_string_hash.h"

#include <cstdlib>
#include <cstring>

namespace {
// Entries made at once when the pool runs dry: a block per bucket array's worth, at least 8.
unsigned long blockSizeFor(unsigned long buckets) {
    return buckets < 8 ? 8 : buckets;
}
}  // namespace

SimpleStringHash::SimpleStringHash(unsigned long initialBuckets)
    : SimpleHashTemplateBase(initialBuckets, blockSizeFor(initialBuckets)) {}

SimpleStringHash::~SimpleStringHash() {
    // The base's destructor can no longer reach keydelete, so the keys go here; values belong
    // to whoever stored them.
    SimpleHashIterator it(this);
    while (it.next() != nullptr || it.getKey() != nullptr) std::free(it.getKey());
}

unsigned long SimpleStringHash::keyhash(void* key) {
    if (key == nullptr) return 0;
    unsigned long h = 14695981039346656037ul;
    for (const unsigned char* p = static_cast<const unsigned char*>(key); *p != 0; ++p) {
        h ^= *p;
        h *= 1099511628211ul;
    }
    return h;
}

int SimpleStringHash::keycompare(void* key, void* storedKey) {
    if (key == nullptr || storedKey == nullptr) return key == storedKey;
    return std::strcmp(static_cast<const char*>(key), static_cast<const char*>(storedKey)) == 0;
}

void* SimpleStringHash::keycopy(void* key) {
    return key == nullptr ? nullptr : strdup(static_cast<const char*>(key));
}

void SimpleStringHash::keydelete(void* key) {
    std::free(key);
}

SimpleHashIterator::SimpleHashIterator(SimpleHashTemplateBase<void, void>* table) : table_(table) {}

void* SimpleHashIterator::next() {
    if (table_ == nullptr) return nullptr;
    hashEntry<void, void>* const* heads = buckets(*table_);
    unsigned long count = bucketCount(*table_);
    if (!started_) {
        started_ = true;
        bucket_ = 0;
        current_ = count > 0 ? heads[0] : nullptr;
    } else if (current_ != nullptr) {
        current_ = current_->next;
    } else {
        return nullptr;  // already at the end
    }
    while (current_ == nullptr && ++bucket_ < count) current_ = heads[bucket_];
    if (current_ == nullptr) bucket_ = count;
    return current_ == nullptr ? nullptr : current_->data;
}

void* SimpleHashIterator::getKey() {
    return current_ == nullptr ? nullptr : current_->key;
}

void** SimpleHashIterator::getValPtr() {
    return current_ == nullptr ? nullptr : &current_->data;
}
