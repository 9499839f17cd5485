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
    bool covers(const NameArray& names) const {
        return !groups_.empty() && indexed_ == names.count;
    }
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
    // A name as the index keeps it, by record position: its bytes folded to lower case, the
    // first 15 of them zero-padded, and its length in the last byte (kLong past 15 bytes, where
    // the rest is compared in the tree's own text). A look-up that hits reads these 16 bytes,
    // which lie in file order, rather than the tree's texts scattered over the heap.
    struct Folded {
        unsigned char bytes[16];
    };
    // A name being looked up: its folded form and its hash, made in one walk of its bytes.
    struct Key {
        const char* name;
        Folded folded;
        uint32_t hash;
    };

    // Sixteen slots, one cache line: a look-up compares the line of the name's hash at once and
    // reads the next only when that line was full.
    static constexpr size_t kGroupSlots = 16;
    struct alignas(64) Group {
        uint32_t slot[kGroupSlots];
    };

    static Key keyOf(const char* name);
    static unsigned matching(const Group& group, uint32_t mask, uint32_t want);
    bool holds(const NameArray& names, uint32_t position, const Key& key) const;
    uint32_t positionMask() const {
        return static_cast<uint32_t>(groups_.size() * kGroupSlots - 1);
    }
    uint32_t& slotAt(size_t i) { return groups_[i / kGroupSlots].slot[i % kGroupSlots]; }
    uint32_t slotAt(size_t i) const { return groups_[i / kGroupSlots].slot[i % kGroupSlots]; }
    long find(const NameArray& names, const Key& key) const;
    uint32_t& place(const NameArray& names, const Key& key);
    void grow(const NameArray& names);
    void rebuild(const NameArray& names);
    void insert(const NameArray& names, int at);
    void drop();

    bool last_;
    // One 32-bit word a slot: the low bits, as many as the number of slots takes, hold a
    // record's position plus one (0: never used, all ones: a gone name), the bits above them the
    // same bits of the name's hash, the top bit whether other records may carry the name. Half a
    // pair of hash and position: the table of 100,000 names takes 512 KB, within a core's cache.
    std::vector<Group> groups_;
    std::vector<Folded> folded_;
    std::vector<uint32_t> hashes_;  // each record's whole hash, by position
    int used_ = 0;                  // slots holding a name or a gone name
    int indexed_ = 0;
};

}  // namespace vq

#endif
