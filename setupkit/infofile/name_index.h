// Positions of the names of an info tree's values or sections by name, without regard to ASCII
// case, so that a look-up costs the same however many names the tree holds.
#ifndef VQ_NAME_INDEX_H
#define VQ_NAME_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

// Where the names of one array of records are: the name of record i is the text pointer at
// base + i * stride (value names, or the name field of section records).
struct NameArray {
    const void* base;
    size_t stride;
    int count;

    const char* at(int i) const {
        return *reinterpret_cast<const char* const*>(static_cast<const char*>(base) +
                                                     static_cast<size_t>(i) * stride);
    }
};

// For each distinct name: its first and last position and how many records carry it. The
// owner tells it of every record appended and removed, in order.
class NameIndex {
  public:
    // True when it covers exactly the records of the array.
    bool covers(const NameArray& names) const { return !slots_.empty() && indexed_ == names.count; }
    // The first and the last position of the name, or -1.
    int first(const NameArray& names, const char* name) const;
    int last(const NameArray& names, const char* name) const;
    // The record at `at` was just appended, or renamed in place after `removing` without shift.
    // An index that did not cover the other records indexes the whole array again.
    void added(const NameArray& names, int at);
    // The record at `at` is about to be taken out of the array; with `shift`, the records after
    // it then move up one place.
    void removing(const NameArray& names, int at, bool shift);

  private:
    struct Slot {
        uint32_t hash;
        int32_t first;  // -1: never used; -2: a name was here and went
        int32_t last;
        int32_t count;
    };

    // The slot of the name, or -1.
    long find(const NameArray& names, const char* name, uint32_t hash) const;
    Slot& place(const NameArray& names, const char* name, uint32_t hash);
    void grow(const NameArray& names);
    void rebuild(const NameArray& names);
    void insert(const NameArray& names, int at);

    std::vector<Slot> slots_;
    int used_ = 0;  // slots holding a name or a gone name
    int indexed_ = 0;
};

}  // namespace vq

#endif
