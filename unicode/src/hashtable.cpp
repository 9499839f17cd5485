// Hashtable: open addressing with double hashing over the prime ladder, rebuilds, enumeration.
#include "vquni/hashtable.h"

#include <new>

// Maps keys to untyped values in three parallel arrays, where the hash array also tells whether a
// slot is an entry, EMPTY or DELETED. put(), get() and remove() all locate their slot through
// find(). count_ is the number of entries, while used_ also includes DELETED slots; put() compares
// both with the high-water mark and calls rehash() before inserting. The table may own its keys
// and may have a deleter for its values. An enumeration walks the live arrays, so a rebuild in
// between would move entries under it.
const int32_t Hashtable::PRIMES[Hashtable::PRIMES_LENGTH] = {
    17,       37,       67,        131,       257,       521,        1031,
    2053,     4099,     8209,      16411,     32771,     65537,      131101,
    262147,   524309,   1048583,   2097169,   4194319,   8388617,    16777259,
    33554467, 67108879, 134217757, 268435459, 536870923, 1073741827, 2147483647};

namespace {

const int32_t kStartIndex = 3;  // 131 slots
// Clears the sign bit: the hash code -1 becomes 0x7FFFFFFF, and the remainders in find() cannot be
// negative.
const int32_t kHashMask = 0x7FFFFFFF;

bool isEntry(int32_t hash) {
    return hash > Hashtable::MAX_UNUSED;
}

}  // namespace

Hashtable::Hashtable() {
    construct(kStartIndex, false, nullptr);
}

Hashtable::Hashtable(bool ownsKeys, void (*valueDeleter)(void*)) {
    construct(kStartIndex, ownsKeys, valueDeleter);
}

Hashtable::Hashtable(int32_t initialSize) {
    // A size below 1 names no table: the smallest, as for -1 (and no overflow at INT32_MIN).
    construct(initialSize < 1 ? 0 : leastGreaterPrimeIndex(initialSize - 1), false, nullptr);
}

void Hashtable::construct(int32_t primeIndex, bool ownsKeys, void (*valueDeleter)(void*)) {
    primeIndex_ = 0;
    highWaterMark_ = 0;
    lowWaterMark_ = 0;
    highWaterFactor_ = 0.5f;
    lowWaterFactor_ = 0.0f;
    count_ = 0;
    used_ = 0;
    hashes_ = nullptr;
    values_ = nullptr;
    keys_ = nullptr;
    // The length stays 0 if initialize() fails, which is how put(), get() and remove() recognise a
    // table without arrays.
    length_ = 0;
    ownsKeys_ = ownsKeys;
    valueDeleter_ = valueDeleter;
    initialize(primeIndex);
}

Hashtable::~Hashtable() {
    if (ownsKeys_ || valueDeleter_ != nullptr) {
        for (int32_t i = 0; i < length_; ++i) {
            if (!isEntry(hashes_[i])) continue;
            if (ownsKeys_) delete keys_[i];
            if (valueDeleter_ != nullptr) valueDeleter_(values_[i]);
        }
    }
    delete[] hashes_;
    delete[] values_;
    delete[] keys_;
}

bool Hashtable::initialize(int32_t primeIndex) {
    if (primeIndex < 0) primeIndex = 0;
    if (primeIndex >= PRIMES_LENGTH) primeIndex = PRIMES_LENGTH - 1;
    const int32_t length = PRIMES[primeIndex];
    int32_t* hashes = new (std::nothrow) int32_t[length];
    void** values = new (std::nothrow) void*[length];
    Hashkey** keys = new (std::nothrow) Hashkey*[length];
    // All three arrays or none: on failure no member has changed, which rehash() relies on to keep
    // the old table.
    if (hashes == nullptr || values == nullptr || keys == nullptr) {
        delete[] hashes;
        delete[] values;
        delete[] keys;
        return false;
    }
    for (int32_t i = 0; i < length; ++i) {
        hashes[i] = EMPTY;
        values[i] = nullptr;
        keys[i] = nullptr;
    }
    primeIndex_ = primeIndex;
    length_ = length;
    hashes_ = hashes;
    values_ = values;
    keys_ = keys;
    count_ = 0;
    used_ = 0;
    // Products in single precision, truncated: 65 for 131 slots.
    lowWaterMark_ = static_cast<int32_t>(static_cast<float>(length * lowWaterFactor_));
    highWaterMark_ = static_cast<int32_t>(static_cast<float>(length * highWaterFactor_));
    return true;
}

// Gives the step below the first prime above source: 99 stops at 131 (index 3) and yields index 2,
// so a table made for 100 starts with 67 slots and grows through rehash().
int32_t Hashtable::leastGreaterPrimeIndex(int32_t source) {
    for (int32_t i = 0; i < PRIMES_LENGTH; ++i)
        if (PRIMES[i] > source) return i > 0 ? i - 1 : 0;
    return PRIMES_LENGTH - 1;
}

// Returns the slot of an equal key, else the slot where the key would be inserted, else -1. The
// jump lies between 1 and length_ - 1. With 131 slots, hash 5 starts at slot 58 and jumps by 6, so
// it probes 58, 64, 70 and so on.
int32_t Hashtable::find(const Hashkey& key, int32_t hash) const {
    int32_t firstDeleted = -1;
    int64_t index = (hash ^ 0x04000000) % length_;
    int64_t jump = 0;
    // Every slot is visited at most once (the length is prime); the EMPTY slots kept by the
    // rebuild rule end the walk long before that.
    for (int32_t probes = 0; probes < length_; ++probes) {
        const int32_t stored = hashes_[index];
        if (stored == hash && key == *keys_[index]) return static_cast<int32_t>(index);
        if (!isEntry(stored)) {
            if (stored == EMPTY)
                return firstDeleted >= 0 ? firstDeleted : static_cast<int32_t>(index);
            // A new key can reuse this slot, but the walk goes on because the key itself may lie
            // further along.
            if (firstDeleted < 0) firstDeleted = static_cast<int32_t>(index);
        }
        if (jump == 0) jump = hash % (length_ - 1) + 1;
        index = (index + jump) % length_;
    }
    return firstDeleted;
}

void* Hashtable::put(Hashkey* key, void* value) {
    if (key == nullptr) return nullptr;
    // With 131 slots the mark is 65, so a put that finds 66 entries moves to 257 slots first. If
    // only used_ is above the mark, the rebuild keeps the size and clears out DELETED slots.
    if (count_ > highWaterMark_ || used_ > highWaterMark_) rehash();
    const int32_t hash = key->hashCode() & kHashMask;
    const int32_t index = length_ == 0 ? -1 : find(*key, hash);
    if (index < 0) {
        // No slot (the arrays could not be allocated): what the table would have adopted goes
        // where the table would have sent it.
        if (ownsKeys_) delete key;
        if (valueDeleter_ != nullptr) valueDeleter_(value);
        return nullptr;
    }
    if (!isEntry(hashes_[index])) {
        if (hashes_[index] == EMPTY) ++used_;
        hashes_[index] = hash;
        if (ownsKeys_) delete keys_[index];
        keys_[index] = key;
        ++count_;
    }
    void* previous = values_[index];
    // The deleter must accept null, since a newly filled slot still holds a null value here. Null
    // is then returned, as the old value is gone.
    if (valueDeleter_ != nullptr) {
        valueDeleter_(previous);
        previous = nullptr;
    }
    values_[index] = value;
    return previous;
}

void* Hashtable::get(const Hashkey& key) const {
    if (length_ == 0) return nullptr;
    const int32_t index = find(key, key.hashCode() & kHashMask);
    // find() may return a free slot, so the entry test is what tells a hit from a miss.
    return index >= 0 && isEntry(hashes_[index]) ? values_[index] : nullptr;
}

void* Hashtable::remove(const Hashkey& key) {
    if (length_ == 0) return nullptr;
    const int32_t index = find(key, key.hashCode() & kHashMask);
    if (index < 0 || !isEntry(hashes_[index])) return nullptr;
    // Marking the slot EMPTY would end the walk of other keys whose probes passed through it.
    hashes_[index] = DELETED;
    if (ownsKeys_) delete keys_[index];
    keys_[index] = nullptr;
    void* value = values_[index];
    values_[index] = nullptr;
    --count_;
    if (valueDeleter_ != nullptr) {
        valueDeleter_(value);
        value = nullptr;
    }
    if (count_ < lowWaterMark_) rehash();
    return value;
}

void Hashtable::rehash() {
    int32_t* oldHashes = hashes_;
    void** oldValues = values_;
    Hashkey** oldKeys = keys_;
    const int32_t oldLength = length_;
    int32_t index = primeIndex_;
    if (count_ > highWaterMark_)
        ++index;
    else if (count_ < lowWaterMark_)
        index -= 2;
    // When memory is short the old arrays stay, with every entry in them.
    if (!initialize(index)) return;
    for (int32_t i = oldLength - 1; i >= 0; --i) {
        if (!isEntry(oldHashes[i])) continue;
        if (oldValues[i] != nullptr)
            putInternal(oldHashes[i], oldKeys[i], oldValues[i]);
        else if (ownsKeys_)
            delete oldKeys[i];  // an entry without a value is dropped with its key
    }
    // Only the arrays are freed; the keys and values kept now belong to the new ones.
    delete[] oldHashes;
    delete[] oldValues;
    delete[] oldKeys;
}

// Uses the stored hash and runs no deleter, since entries are only moving; it recounts count_ and
// used_, which initialize() reset.
void Hashtable::putInternal(int32_t hash, Hashkey* key, void* value) {
    const int32_t index = find(*key, hash);
    if (index < 0) return;
    if (!isEntry(hashes_[index])) {
        if (hashes_[index] == EMPTY) ++used_;
        hashes_[index] = hash;
        keys_[index] = key;
        ++count_;
    }
    values_[index] = value;
}

// The caller deletes the enumeration; null means that memory ran out.
Hashtable::Enumeration* Hashtable::createEnumeration() const {
    return new (std::nothrow) Enumeration(const_cast<Hashtable&>(*this));
}

Hashtable::Enumeration::Enumeration(Hashtable& table)
    : table_(table), position_(-1), remaining_(table.count_) {}

bool Hashtable::Enumeration::hasMoreElements() const {
    return remaining_ > 0;
}

bool Hashtable::Enumeration::nextElement(Hashkey*& key, void*& value) {
    while (++position_ < table_.length_) {
        if (isEntry(table_.hashes_[position_])) {
            --remaining_;
            key = table_.keys_[position_];
            value = table_.values_[position_];
            return true;
        }
    }
    // Parks the position at the end, so further calls keep returning false and removeElement()
    // returns null.
    position_ = table_.length_;
    return false;
}

// Removes the entry last returned by nextElement(), without a rebuild, so the walk can continue.
// remaining_ is unchanged because that entry was already counted off.
void* Hashtable::Enumeration::removeElement() {
    if (position_ < 0 || position_ >= table_.length_ || !isEntry(table_.hashes_[position_]))
        return nullptr;
    table_.hashes_[position_] = DELETED;
    table_.keys_[position_] = nullptr;
    void* value = table_.values_[position_];
    table_.values_[position_] = nullptr;
    --table_.count_;
    return value;
}
