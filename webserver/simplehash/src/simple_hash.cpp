// The chained hash table's operations: lookup, insertion at the chain head, removal, the doubling
// resize, and the free pool of entries that grows in blocks.
#include "simple_hash.h"

#include <cstdlib>
#include <new>

#include "simple_hash_alloc.h"

namespace vqsimplehash {
// Entry blocks are obtained through this pointer but released with std::free, so a replacement
// must return null or memory that std::free accepts.
void* (*blockAllocator)(std::size_t) = std::malloc;
}

template <class K, class D>
SimpleHashTemplateBase<K, D>::SimpleHashTemplateBase(unsigned long initialBuckets,
                                                     unsigned long blockSize)
    : poolBlockSize_(blockSize == 0 ? 1 : blockSize),
      bucketCount_(initialBuckets == 0 ? 1 : initialBuckets) {
    // calloc leaves each chain head null. If it fails, the count of 0 keeps hash from dividing by
    // zero.
    buckets_ = static_cast<hashEntry<K, D>**>(std::calloc(bucketCount_, sizeof *buckets_));
    // Without a bucket array the table still works as one chain.
    if (buckets_ == nullptr) bucketCount_ = 0;
}

// Entries are freed by whole block, never singly. No key or value is released here: the derived
// part is already gone, so its keydelete and datadelete can no longer be reached. Call removeAll
// before this point.
template <class K, class D>
SimpleHashTemplateBase<K, D>::~SimpleHashTemplateBase() {
    std::free(buckets_);
    while (poolBlocks_ != nullptr) {
        PoolBlock* next = poolBlocks_->next;
        std::free(poolBlocks_->entries);
        delete poolBlocks_;
        poolBlocks_ = next;
    }
}

template <class K, class D>
unsigned long SimpleHashTemplateBase<K, D>::blockCount() const {
    unsigned long n = 0;
    for (const PoolBlock* b = poolBlocks_; b != nullptr; b = b->next) ++n;
    return n;
}

// The index holds only for the current bucket count: a key hash of 13 gives 5 with 8 buckets but
// 13 with 16.
template <class K, class D>
unsigned long SimpleHashTemplateBase<K, D>::hash(K* key) {
    return bucketCount_ == 0 ? 0 : keyhash(key) % bucketCount_;
}

// h must be below the bucket count; it is not checked.
template <class K, class D>
hashEntry<K, D>* SimpleHashTemplateBase<K, D>::_lookup(unsigned long h, K* key) {
    if (buckets_ == nullptr) return nullptr;
    for (hashEntry<K, D>* e = buckets_[h]; e != nullptr; e = e->next)
        if (keycompare(key, e->key)) return e;
    return nullptr;
}

template <class K, class D>
D* SimpleHashTemplateBase<K, D>::lookup(K* key) {
    return lookup(hash(key), key);
}

// h must come from hash for this key, with no insert in between that could have resized the table.
template <class K, class D>
D* SimpleHashTemplateBase<K, D>::lookup(unsigned long h, K* key) {
    hashEntry<K, D>* e = _lookup(h, key);
    return e == nullptr ? nullptr : e->data;
}

// Relinks an entry at the chain head without touching its key or data, so insert and _resize can
// share it.
template <class K, class D>
void SimpleHashTemplateBase<K, D>::_insert(unsigned long h, hashEntry<K, D>* entry) {
    entry->prev = nullptr;
    entry->next = buckets_[h];
    if (buckets_[h] != nullptr) buckets_[h]->prev = entry;
    buckets_[h] = entry;
}

template <class K, class D>
int SimpleHashTemplateBase<K, D>::insert(K* key, D* data) {
    if (buckets_ == nullptr) return -1;
    unsigned long h = hash(key);
    // The duplicate check precedes taking an entry, so a refusal has nothing to undo.
    if (_lookup(h, key) != nullptr) return 0;
    hashEntry<K, D>* entry = _getFreePool();
    if (entry == nullptr) return -1;
    entry->key = keycopy(key);
    entry->data = data;
    _insert(h, entry);
    // With 4 buckets the fifth entry triggers the doubling to 8.
    if (++entryCount_ > bucketCount_) _resize();
    return 1;
}

template <class K, class D>
D* SimpleHashTemplateBase<K, D>::remove(K* key) {
    hashEntry<K, D>* e = _lookup(hash(key), key);
    if (e == nullptr) return nullptr;
    // A null prev marks the chain head, so the bucket itself must be redirected. This hashes the
    // key again and must happen before the stored key is released.
    if (e->prev != nullptr)
        e->prev->next = e->next;
    else
        buckets_[hash(key)] = e->next;
    if (e->next != nullptr) e->next->prev = e->prev;
    keydelete(e->key);
    D* data = e->data;
    _putFreePool(e);
    --entryCount_;
    return data;
}

template <class K, class D>
void SimpleHashTemplateBase<K, D>::removeAll() {
    if (entryCount_ == 0) return;
    for (unsigned long i = 0; i < bucketCount_; ++i) {
        hashEntry<K, D>* e = buckets_[i];
        while (e != nullptr) {
            // The link is read first because _putFreePool overwrites it.
            hashEntry<K, D>* next = e->next;
            keydelete(e->key);
            datadelete(e->data);
            _putFreePool(e);
            e = next;
        }
        buckets_[i] = nullptr;
    }
    entryCount_ = 0;
}

template <class K, class D>
void SimpleHashTemplateBase<K, D>::_resize() {
    unsigned long newCount = bucketCount_ * 2;
    auto** fresh = static_cast<hashEntry<K, D>**>(std::calloc(newCount, sizeof *buckets_));
    // Without memory for the larger array the chains just grow longer; nothing is lost.
    if (fresh == nullptr) return;
    hashEntry<K, D>** old = buckets_;
    unsigned long oldCount = bucketCount_;
    // Both fields change before the entries move, because hash and _insert work on them. Stored
    // keys are hashed again, so keyhash must give a copy the same value as its original.
    buckets_ = fresh;
    bucketCount_ = newCount;
    for (unsigned long i = 0; i < oldCount; ++i) {
        hashEntry<K, D>* e = old[i];
        while (e != nullptr) {
            hashEntry<K, D>* next = e->next;
            _insert(hash(e->key), e);
            e = next;
        }
    }
    std::free(old);
}

// Null means that the pool was empty and a new block could not be made.
template <class K, class D>
hashEntry<K, D>* SimpleHashTemplateBase<K, D>::_getFreePool() {
    if (freeList_ == nullptr) _createFreePool(poolBlockSize_);
    hashEntry<K, D>* e = freeList_;
    if (e != nullptr) freeList_ = e->next;
    return e;
}

template <class K, class D>
void SimpleHashTemplateBase<K, D>::_putFreePool(hashEntry<K, D>* entry) {
    entry->next = freeList_;
    freeList_ = entry;
}

template <class K, class D>
void SimpleHashTemplateBase<K, D>::_createFreePool(unsigned long n) {
    auto* entries =
        static_cast<hashEntry<K, D>*>(vqsimplehash::blockAllocator(n * sizeof(hashEntry<K, D>)));
    if (entries == nullptr) return;
    // The block is recorded before its entries are handed out, so the destructor can find it. If
    // recording fails, the entries are freed and the pool stays empty.
    PoolBlock* node = new (std::nothrow) PoolBlock{entries, poolBlocks_};
    if (node == nullptr) {
        std::free(entries);
        return;
    }
    poolBlocks_ = node;
    for (unsigned long i = 0; i < n; ++i) _putFreePool(&entries[i]);
}

// The method bodies live in this source file, so another key or value type needs its own
// instantiation here.
template class SimpleHashTemplateBase<void, void>;
