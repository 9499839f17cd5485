// The form parameters of a request, parsed once and kept on its original request: the pairs in
// the order they came (a VqParamList at the start, where the host's field promises one) and an
// index of the distinct names in first-seen order, each with its values in order. Every lookup
// costs one keyed hash and the name list is ready-made, so a servlet that reads all parameters
// does work in proportion to their number. Everything lives in the request's pool.
#ifndef SERVLET_PARAM_INDEX_H
#define SERVLET_PARAM_INDEX_H

#include <cstddef>
#include <cstdint>

#include "vqapi.h"

class ParamIndex {
  public:
    // An empty index in the pool; null without memory.
    static ParamIndex* create(VqPool* pool);

    // Adds the pairs in order, their texts copied into the pool with each byte 0 written as the
    // bytes C0 80 (U+0000 as the Java side reads a server text). False without memory: the pairs
    // added so far stay.
    bool append(const VqParamItem* items, int count);

    // The first value of the name; null when the name is absent.
    const char* first(const char* name) const;
    // Every value of the name in order, in an array on the system heap the caller frees (its
    // texts are the index's); the count, 0 (out null) when absent or without memory.
    int values(const char* name, char**& out) const;
    // The distinct names in first-seen order, as values hands out its array.
    int names(char**& out) const;

    const VqParamList* list() const { return &list_; }

  private:
    struct Name {
        uint64_t hash;
        int firstItem, lastItem, count;
    };

    int findName(const char* name, uint64_t hash) const;
    bool reserveItems(int more);
    bool reserveNames(int more);
    void insertSlot(int nameIndex);

    VqParamList list_;  // first, so that the field's readers see the pairs
    VqPool* pool_;
    int itemCapacity_;
    int* nextOfName_;  // per pair: the next pair of the same name, -1 at the last
    Name* names_;
    int nameCount_;
    int nameCapacity_;
    int* slots_;  // open addressing over names_, -1 for an empty slot
    size_t slotMask_;
};

#endif
