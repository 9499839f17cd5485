// The string-keyed table and its iterator. They stand in for the web server's own, which the
// plug-ins derive their tables from; they live here because the server's stand-in cannot use a
// target of the plug-in libraries.
#ifndef VQ_SIMPLE_STRING_HASH_H
#define VQ_SIMPLE_STRING_HASH_H

#include "simple_hash.h"

// Keys are NUL-terminated texts compared exactly; the table keeps its own copy of each key, since
// callers often pass buffers that die right after the call.
class SimpleStringHash : public SimpleHashTemplateBase<void, void> {
  public:
    explicit SimpleStringHash(unsigned long initialBuckets);
    ~SimpleStringHash() override;

    unsigned long keyhash(void* key) override;
    int keycompare(void* key, void* storedKey) override;
    void* keycopy(void* key) override;
    void keydelete(void* key) override;

    // Typed conveniences over the void* operations.
    void* lookup(const char* key) { return SimpleHashTemplateBase::lookup(const_cast<char*>(key)); }
    int insert(const char* key, void* data) {
        return SimpleHashTemplateBase::insert(const_cast<char*>(key), data);
    }
    void* remove(const char* key) { return SimpleHashTemplateBase::remove(const_cast<char*>(key)); }
};

// Steps through a table bucket by bucket, each chain in order. The table must not change while an
// iterator walks it.
class SimpleHashIterator : private SimpleHashWalk<void, void> {
  public:
    explicit SimpleHashIterator(SimpleHashTemplateBase<void, void>* table);
    // Steps to the next entry and returns its data; null at the end (callers stop at the first
    // null).
    void* next();
    // The current entry's key, and the address of its data; null before the first step or at the
    // end.
    void* getKey();
    void** getValPtr();

  private:
    SimpleHashTemplateBase<void, void>* table_;
    unsigned long bucket_ = 0;
    hashEntry<void, void>* current_ = nullptr;
    bool started_ = false;
};

#endif
