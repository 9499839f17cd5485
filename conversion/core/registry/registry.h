// A small chained hash table keyed by one or two names, compared without regard to case.
// Entries are only ever added, at the head of their chain, so a later entry hides an earlier one
// for the same keys. Chains are published atomically: lookups need no lock while another thread
// adds.
#ifndef VQ_CONVERSION_REGISTRY_H
#define VQ_CONVERSION_REGISTRY_H

#include <atomic>

#include "registry_entry.h"

struct NLS_RegistryEntryNode {
    NLS_RegistryEntryNode* next;
    TRegistryEntry* entry;
};

class TRegistry {
  public:
    static constexpr int kDefaultBuckets = 91;

    // A registry whose buckets could not be allocated is empty and refuses every entry.
    explicit TRegistry(int buckets = kDefaultBuckets);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Takes ownership of `entry`; false, with the entry freed, when it is null (its allocation
    // failed) or its node cannot be allocated.
    bool addEntry(TRegistryEntry* entry);

    // The newest entry with this primary key and, when `secondary` is not null, this secondary key.
    TRegistryEntry* lookup(const char* primary, const char* secondary) const;

    // Byte sum with a-z counted as capitals; 0 for null.
    static unsigned hash(const char* name);

    bool usable() const { return buckets_ != nullptr; }
    int count() const { return count_.load(std::memory_order_acquire); }
    int bucketCount() const { return bucketCount_; }
    NLS_RegistryEntryNode* head(int bucket) const {
        return buckets_[bucket].load(std::memory_order_acquire);
    }

  private:
    unsigned bucketOf(const char* primary, const char* secondary) const;

    std::atomic<int> count_;
    int bucketCount_;
    std::atomic<NLS_RegistryEntryNode*>* buckets_;
};

// Walks the buckets in index order and each chain from its head.
class TRegistryEnumeration {
  public:
    explicit TRegistryEnumeration(const TRegistry* registry);
    TRegistryEntry* next();

  private:
    int bucket_;
    NLS_RegistryEntryNode* node_;
    const TRegistry* registry_;
};

#endif
