// Hashtable: open addressing with double hashing over the prime ladder, rebuilds, enumeration.
#include "vquni/hashtable.h"

#include <new>

const int32_t Hashtable::PRIMES[Hashtable::PRIMES_LENGTH] = {
    17,       37,       67,        131,       257,       521,        1031,
    2053,     4099,     8209,      16411,     32771,     65537,      131101,
    262147,   524309,   1048583,   2097169,   4194319,   8388617,    16777259,
    33554467, 67108879, 134217757, 268435459, 536870923, 1073741827, 2147483647};

namespace {

const int32_t kStartIndex = 3;  // 131 slots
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
    fPrimeIndex = 0;
    fHighWaterMark = 0;
    fLowWaterMark = 0;
    fHighWaterFactor = 0.5f;
    fLowWaterFactor = 0.0f;
    fCount = 0;
    fUsed = 0;
    fHashes = nullptr;
    fValues = nullptr;
    fKeys = nullptr;
    fLength = 0;
    fOwnsKeys = ownsKeys;
    fValueDeleter = valueDeleter;
    initialize(primeIndex);
}

Hashtable::~Hashtable() {
    if (fOwnsKeys || fValueDeleter != nullptr) {
        for (int32_t i = 0; i < fLength; ++i) {
            if (!isEntry(fHashes[i])) continue;
            if (fOwnsKeys) delete fKeys[i];
            if (fValueDeleter != nullptr) fValueDeleter(fValues[i]);
        }
    }
    delete[] fHashes;
    delete[] fValues;
    delete[] fKeys;
}

bool Hashtable::initialize(int32_t primeIndex) {
    if (primeIndex < 0) primeIndex = 0;
    if (primeIndex >= PRIMES_LENGTH) primeIndex = PRIMES_LENGTH - 1;
    const int32_t length = PRIMES[primeIndex];
    int32_t* hashes = new (std::nothrow) int32_t[length];
    void** values = new (std::nothrow) void*[length];
    Hashkey** keys = new (std::nothrow) Hashkey*[length];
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
    fPrimeIndex = primeIndex;
    fLength = length;
    fHashes = hashes;
    fValues = values;
    fKeys = keys;
    fCount = 0;
    fUsed = 0;
    // Products in single precision, truncated: 65 for 131 slots.
    fLowWaterMark = static_cast<int32_t>(static_cast<float>(length * fLowWaterFactor));
    fHighWaterMark = static_cast<int32_t>(static_cast<float>(length * fHighWaterFactor));
    return true;
}

int32_t Hashtable::leastGreaterPrimeIndex(int32_t source) {
    for (int32_t i = 0; i < PRIMES_LENGTH; ++i)
        if (PRIMES[i] > source) return i > 0 ? i - 1 : 0;
    return PRIMES_LENGTH - 1;
}

int32_t Hashtable::find(const Hashkey& key, int32_t hash) const {
    int32_t firstDeleted = -1;
    int64_t index = (hash ^ 0x04000000) % fLength;
    int64_t jump = 0;
    // Every slot is visited at most once (the length is prime); the EMPTY slots kept by the
    // rebuild rule end the walk long before that.
    for (int32_t probes = 0; probes < fLength; ++probes) {
        const int32_t stored = fHashes[index];
        if (stored == hash && key == *fKeys[index]) return static_cast<int32_t>(index);
        if (!isEntry(stored)) {
            if (stored == EMPTY)
                return firstDeleted >= 0 ? firstDeleted : static_cast<int32_t>(index);
            if (firstDeleted < 0) firstDeleted = static_cast<int32_t>(index);
        }
        if (jump == 0) jump = hash % (fLength - 1) + 1;
        index = (index + jump) % fLength;
    }
    return firstDeleted;
}

void* Hashtable::put(Hashkey* key, void* value) {
    if (key == nullptr) return nullptr;
    if (fCount > fHighWaterMark || fUsed > fHighWaterMark) rehash();
    if (fLength == 0) return nullptr;
    const int32_t hash = key->hashCode() & kHashMask;
    const int32_t index = find(*key, hash);
    if (index < 0) return nullptr;
    if (!isEntry(fHashes[index])) {
        if (fHashes[index] == EMPTY) ++fUsed;
        fHashes[index] = hash;
        if (fOwnsKeys) delete fKeys[index];
        fKeys[index] = key;
        ++fCount;
    }
    void* previous = fValues[index];
    if (fValueDeleter != nullptr) {
        fValueDeleter(previous);
        previous = nullptr;
    }
    fValues[index] = value;
    return previous;
}

void* Hashtable::get(const Hashkey& key) const {
    if (fLength == 0) return nullptr;
    const int32_t index = find(key, key.hashCode() & kHashMask);
    return index >= 0 && isEntry(fHashes[index]) ? fValues[index] : nullptr;
}

void* Hashtable::remove(const Hashkey& key) {
    if (fLength == 0) return nullptr;
    const int32_t index = find(key, key.hashCode() & kHashMask);
    if (index < 0 || !isEntry(fHashes[index])) return nullptr;
    fHashes[index] = DELETED;
    if (fOwnsKeys) delete fKeys[index];
    fKeys[index] = nullptr;
    void* value = fValues[index];
    fValues[index] = nullptr;
    --fCount;
    if (fValueDeleter != nullptr) {
        fValueDeleter(value);
        value = nullptr;
    }
    if (fCount < fLowWaterMark) rehash();
    return value;
}

void Hashtable::rehash() {
    int32_t* oldHashes = fHashes;
    void** oldValues = fValues;
    Hashkey** oldKeys = fKeys;
    const int32_t oldLength = fLength;
    int32_t index = fPrimeIndex;
    if (fCount > fHighWaterMark)
        ++index;
    else if (fCount < fLowWaterMark)
        index -= 2;
    // When memory is short the old arrays stay, with every entry in them.
    if (!initialize(index)) return;
    for (int32_t i = oldLength - 1; i >= 0; --i) {
        if (!isEntry(oldHashes[i])) continue;
        if (oldValues[i] != nullptr)
            putInternal(oldHashes[i], oldKeys[i], oldValues[i]);
        else if (fOwnsKeys)
            delete oldKeys[i];  // an entry without a value is dropped with its key
    }
    delete[] oldHashes;
    delete[] oldValues;
    delete[] oldKeys;
}

void Hashtable::putInternal(int32_t hash, Hashkey* key, void* value) {
    const int32_t index = find(*key, hash);
    if (index < 0) return;
    if (!isEntry(fHashes[index])) {
        if (fHashes[index] == EMPTY) ++fUsed;
        fHashes[index] = hash;
        fKeys[index] = key;
        ++fCount;
    }
    fValues[index] = value;
}

Hashtable::Enumeration* Hashtable::createEnumeration() const {
    return new Enumeration(const_cast<Hashtable&>(*this));
}

Hashtable::Enumeration::Enumeration(Hashtable& table)
    : fTable(table), fPosition(-1), fRemaining(table.fCount) {}

bool Hashtable::Enumeration::hasMoreElements() const {
    return fRemaining > 0;
}

bool Hashtable::Enumeration::nextElement(Hashkey*& key, void*& value) {
    while (++fPosition < fTable.fLength) {
        if (isEntry(fTable.fHashes[fPosition])) {
            --fRemaining;
            key = fTable.fKeys[fPosition];
            value = fTable.fValues[fPosition];
            return true;
        }
    }
    fPosition = fTable.fLength;
    return false;
}

void* Hashtable::Enumeration::removeElement() {
    if (fPosition < 0 || fPosition >= fTable.fLength || !isEntry(fTable.fHashes[fPosition]))
        return nullptr;
    fTable.fHashes[fPosition] = DELETED;
    fTable.fKeys[fPosition] = nullptr;
    void* value = fTable.fValues[fPosition];
    fTable.fValues[fPosition] = nullptr;
    --fTable.fCount;
    return value;
}
