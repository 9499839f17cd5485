// The registry hash table. The bucket of a key pair is (hash(primary) + 3 * hash(secondary)) mod n,
// so a two-key table can only be searched with both keys.
#include "registry.h"

#include <strings.h>

#include <new>

// Entries live in linked chains, one per bucket, that grow only at the head and are torn down only
// with the table. So a lookup or enumeration can follow next pointers without a lock, and an entry
// it returned stays valid until the destructor runs. Construction and destruction use relaxed
// accesses and need the table to themselves.
TRegistry::TRegistry(int buckets)
    : count_(0), bucketCount_(buckets > 0 ? buckets : kDefaultBuckets), buckets_(nullptr) {
    buckets_ = new (std::nothrow) std::atomic<NLS_RegistryEntryNode*>[bucketCount_];
    if (buckets_ == nullptr) {
        bucketCount_ = 0;
        return;
    }
    for (int i = 0; i < bucketCount_; ++i) buckets_[i].store(nullptr, std::memory_order_relaxed);
}

TRegistry::~TRegistry() {
    for (int i = 0; i < bucketCount_; ++i) {
        NLS_RegistryEntryNode* node = buckets_[i].load(std::memory_order_relaxed);
        while (node != nullptr) {
            NLS_RegistryEntryNode* next = node->next;
            delete node->entry;
            delete node;
            node = next;
        }
    }
    delete[] buckets_;
}

// Must fold case as the strcasecmp in lookup does, or equal names would land in different buckets.
// Letter order does not count: "ab" and "BA" both give 65 + 66 = 131.
unsigned TRegistry::hash(const char* name) {
    if (name == nullptr) return 0;
    unsigned sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
        unsigned c = *p;
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        sum += c;
    }
    return sum;
}

// Needs a usable table, since a bucket count of 0 would divide by zero. With 91 buckets, ("A",
// "B") gives 65 + 3 * 66 = 263, bucket 81.
unsigned TRegistry::bucketOf(const char* primary, const char* secondary) const {
    return (hash(primary) + 3u * hash(secondary)) % static_cast<unsigned>(bucketCount_);
}

bool TRegistry::addEntry(TRegistryEntry* entry) {
    if (entry == nullptr) return false;
    NLS_RegistryEntryNode* node =
        usable() ? new (std::nothrow) NLS_RegistryEntryNode{nullptr, entry} : nullptr;
    if (node == nullptr) {
        delete entry;
        return false;
    }
    std::atomic<NLS_RegistryEntryNode*>& bucket =
        buckets_[bucketOf(entry->getPrimaryKey(), entry->getSecondaryKey())];
    // Two threads may add at once (learnt aliases without an application lock): the exchange keeps
    // both nodes, and release order makes the node's fields visible before it can be reached.
    node->next = bucket.load(std::memory_order_acquire);
    // A failed exchange writes the current head into node->next, so the empty body retries with
    // the right link.
    while (!bucket.compare_exchange_weak(node->next, node, std::memory_order_release,
                                         std::memory_order_acquire)) {
    }
    count_.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

TRegistryEntry* TRegistry::lookup(const char* primary, const char* secondary) const {
    if (primary == nullptr || !usable()) return nullptr;
    for (NLS_RegistryEntryNode* node = head(bucketOf(primary, secondary)); node != nullptr;
         node = node->next) {
        const char* key = node->entry->getPrimaryKey();
        if (key == nullptr || strcasecmp(key, primary) != 0) continue;
        if (secondary != nullptr) {
            const char* key2 = node->entry->getSecondaryKey();
            if (key2 == nullptr || strcasecmp(key2, secondary) != 0) continue;
        }
        return node->entry;
    }
    return nullptr;
}

TRegistryEnumeration::TRegistryEnumeration(const TRegistry* registry)
    : bucket_(0), node_(nullptr), registry_(registry) {}

// node_ is the node returned last, so it steps on before further buckets are tried. After the end,
// bucket_ stays at the bucket count and later calls keep returning null.
TRegistryEntry* TRegistryEnumeration::next() {
    if (registry_ == nullptr) return nullptr;
    if (node_ != nullptr) node_ = node_->next;
    while (node_ == nullptr) {
        if (bucket_ >= registry_->bucketCount()) return nullptr;
        node_ = registry_->head(bucket_++);
    }
    return node_->entry;
}
