// The chained hash table every web-server library carries: doubly linked chains, entries from a
// free pool that grows in blocks, and a bucket array that doubles once it holds more entries than
// buckets. Keys and values are untyped; a derived class supplies the key operations.
#ifndef VQ_SIMPLE_HASH_H
#define VQ_SIMPLE_HASH_H

#include <cstddef>

#include "read_write_lock.h"

template <class K, class D>
struct hashEntry {
    K* key;           // the table's own copy, made by keycopy
    D* data;          // the caller's value
    hashEntry* prev;  // null for the chain head
    hashEntry* next;  // next in the chain; in the free pool, the next free entry
};

template <class K, class D>
class SimpleHashTemplateBase {
  public:
    virtual ~SimpleHashTemplateBase();
    SimpleHashTemplateBase(const SimpleHashTemplateBase&) = delete;
    SimpleHashTemplateBase& operator=(const SimpleHashTemplateBase&) = delete;

    // Key operations, in this order; the first three belong to the derived class.
    virtual unsigned long keyhash(K* key) = 0;
    virtual int keycompare(K* key, K* storedKey) = 0;  // non-zero: equal
    virtual K* keycopy(K* key) = 0;                    // the table keeps what this returns
    virtual void keydelete(K*) {}
    virtual void datadelete(D*) {}

    unsigned long hash(K* key);
    // The data stored under an equal key, or null (a stored null looks the same as none).
    D* lookup(K* key);
    D* lookup(unsigned long h, K* key);
    // 1 stored; 0 an equal key is present (nothing changes); -1 no entry could be allocated
    // (nothing changes). Anything but 1 means the caller still owns data.
    int insert(K* key, D* data);
    // Unlinks the entry, releases its key and hands its data back to the caller; null if absent.
    D* remove(K* key);
    // Releases every key and value and returns all entries to the free pool; buckets stay.
    void removeAll();

    // The table never locks by itself; callers that share it bracket their calls with these.
    void readLock() { lock_.acquireRead(); }
    void lock() { lock_.acquireWrite(); }
    void unlock() { lock_.release(); }

    unsigned long bucketCount() const { return bucketCount_; }
    unsigned long entryCount() const { return entryCount_; }
    // How many entry blocks have been made so far.
    unsigned long blockCount() const;

  protected:
    // initialBuckets of 0 is taken as 1; blockSize entries are made whenever the pool runs dry.
    SimpleHashTemplateBase(unsigned long initialBuckets, unsigned long blockSize);

    hashEntry<K, D>* _lookup(unsigned long h, K* key);
    void _insert(unsigned long h, hashEntry<K, D>* entry);
    void _resize();
    hashEntry<K, D>* _getFreePool();
    void _putFreePool(hashEntry<K, D>* entry);
    void _createFreePool(unsigned long n);

  private:
    struct PoolBlock {
        hashEntry<K, D>* entries;
        PoolBlock* next;
    };

    hashEntry<K, D>* freeList_ = nullptr;
    unsigned long poolBlockSize_;
    PoolBlock* poolBlocks_ = nullptr;
    ReadWriteLock lock_;
    hashEntry<K, D>** buckets_ = nullptr;
    unsigned long bucketCount_;
    unsigned long entryCount_ = 0;

    template <class, class>
    friend class SimpleHashWalk;
};

// Read access to a table's chains for the iterator.
template <class K, class D>
class SimpleHashWalk {
  protected:
    static hashEntry<K, D>* const* buckets(const SimpleHashTemplateBase<K, D>& t) {
        return t.buckets_;
    }
    static unsigned long bucketCount(const SimpleHashTemplateBase<K, D>& t) {
        return t.bucketCount_;
    }
};

#endif
