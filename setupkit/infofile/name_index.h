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

// For each distinct name, the position of its first record (values) or of its last (sections),
// and whether other records may carry it. The owner tells it of every record appended, removed
// and renamed, in order.
class NameIndex {
  public:
    explicit NameIndex(bool last) : last_(last) {}

    // True when it covers exactly the records of the array.
    bool covers(const NameArray& names) const { return !slots_.empty() && indexed_ == names.count; }
    // The first, or the last, record of that name; -1 when there is none.
    int lookup(const NameArray& names, const char* name) const;
    // The first record of that name; -1 when there is none.
    int first(const NameArray& names, const char* name) const;
    // The record at `at` was just appended, or renamed in place after `removing` without shift.
    // An index that did not cover the other records indexes the whole array again.
    void added(const NameArray& names, int at);
    // The record at `at` is about to be taken out of the array; with `shift`, the records after
    // it then move up one place.
    void removing(const NameArray& names, int at, bool shift);

  private:
    struct Slot {
        uint32_t tag;  // the name's hash; the top bit: other records may carry the name
        int32_t at;    // a record's position, or kNeverUsed, or kGone
    };

    long find(const NameArray& names, const char* name, uint32_t hash) const;
    Slot& place(const NameArray& names, const char* name, uint32_t hash);
    void grow(const NameArray& names);
    void rebuild(const NameArray& names);
    void insert(const NameArray& names, int at);

    bool last_;
    std::vector<Slot> slots_;
    int used_ = 0;  // slots holding a name or a gone name
    int indexed_ = 0;
};

}  // namespace vq

#endif
