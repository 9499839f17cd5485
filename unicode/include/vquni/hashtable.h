// Hashtable: a map from Hashkey objects to untyped values, with open addressing and double
// hashing over a fixed ladder of prime sizes. The table can own its keys and hand the values it
// drops to a deleter. No operation reports errors; a lookup that finds nothing gives null.
#ifndef VQUNI_HASHTABLE_H
#define VQUNI_HASHTABLE_H

#include <cstdint>

#include "hashkey.h"

class Hashtable {
  public:
    static constexpr int32_t EMPTY = static_cast<int32_t>(0x80000001u);
    static constexpr int32_t DELETED = static_cast<int32_t>(0x80000000u);
    static constexpr int32_t MAX_UNUSED = static_cast<int32_t>(0x80000001u);
    static constexpr int32_t PRIMES_LENGTH = 28;
    static const int32_t PRIMES[PRIMES_LENGTH];

    // Walks the entries in slot order. It stays valid across removeElement but not across a
    // put that grows the table. removeElement does not lower the count of entries still to come,
    // so hasMoreElements() may say true when nextElement() finds nothing more: loop on
    // nextElement's result.
    class Enumeration {
      public:
        explicit Enumeration(Hashtable& table);
        bool hasMoreElements() const;
        bool nextElement(Hashkey*& key, void*& value);
        // Removes the entry last returned and gives back its value; the caller owns the key and
        // the value it received.
        void* removeElement();

      private:
        Hashtable& table_;
        int32_t position_;
        int32_t remaining_;
    };

    // 131 slots, no key ownership, no value deleter.
    Hashtable();
    Hashtable(bool ownsKeys, void (*valueDeleter)(void*));
    explicit Hashtable(int32_t initialSize);
    virtual ~Hashtable();
    Hashtable(const Hashtable&) = delete;
    Hashtable& operator=(const Hashtable&) = delete;

    // Stores value under key. A new key is adopted; under an equal key the stored key stays (the
    // caller keeps the one given) and the previous value goes to the deleter (result null) or is
    // returned. A table without slots (slotCount() 0: memory ran out when it was made) stores
    // nothing: the key is deleted when keys are owned, the value goes to the deleter, and the
    // result is null.
    void* put(Hashkey* key, void* value);
    void* get(const Hashkey& key) const;
    void* remove(const Hashkey& key);
    // A new enumeration; the caller deletes it. Null when memory ran out.
    Enumeration* createEnumeration() const;

    int32_t count() const { return count_; }
    int32_t slotCount() const { return length_; }

    // The index of the largest prime of PRIMES that is at most source (0 and 27 at the ends).
    static int32_t leastGreaterPrimeIndex(int32_t source);

  protected:
    bool initialize(int32_t primeIndex);
    void rehash();
    int32_t find(const Hashkey& key, int32_t hash) const;
    void putInternal(int32_t hash, Hashkey* key, void* value);

  private:
    friend class Enumeration;
    void construct(int32_t primeIndex, bool ownsKeys, void (*valueDeleter)(void*));

    int32_t primeIndex_;
    int32_t highWaterMark_;
    int32_t lowWaterMark_;
    float highWaterFactor_;
    float lowWaterFactor_;
    int32_t count_;
    // Slots holding an entry or DELETED. Rebuilding when it passes the high-water mark keeps
    // EMPTY slots on every probe path, so a lookup of an absent key always ends.
    int32_t used_;
    int32_t* hashes_;
    void** values_;
    Hashkey** keys_;
    int32_t length_;
    bool ownsKeys_;
    void (*valueDeleter_)(void*);
};

#endif
