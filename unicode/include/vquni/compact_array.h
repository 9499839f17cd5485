// Two-level compact arrays over the 65536 UTF-16 units: 512 block offsets into a value array in
// which equal or overlapping blocks of 128 values are stored once. CompactByteArray holds the
// category and direction tables, CompactShortArray the case table.
#ifndef VQUNI_COMPACT_ARRAY_H
#define VQUNI_COMPACT_ARRAY_H

#include <cstdint>

template <typename T>
class CompactArray {
  public:
    static constexpr int32_t kUnicodeCount = 65536;
    static constexpr int32_t kBlockShift = 7;
    static constexpr int32_t kBlockCount = 128;
    static constexpr int32_t kIndexShift = 9;
    static constexpr int32_t kIndexCount = 512;
    static constexpr int32_t kBlockMask = 127;

    // Wraps the arrays without copying them and takes them over: the destructor frees both with
    // delete[]. `index` holds kIndexCount offsets; a count of kUnicodeCount is the expanded form.
    CompactArray(unsigned short* index, T* values, int32_t count);
    ~CompactArray();
    CompactArray(const CompactArray&) = delete;
    CompactArray& operator=(const CompactArray&) = delete;

    T get(unsigned short c) const { return array_[index_[c >> kBlockShift] + (c & kBlockMask)]; }
    void set(unsigned short c, T value);
    void set(unsigned short start, unsigned short end, T value);

    // Expands to one value per unit (index[i] = i * 128); sets the bogus flag on allocation
    // failure and then changes nothing.
    void expand();
    // Rebuilds the two-level form, letting a block start inside the values already placed when
    // they agree; block starts are multiples of min(cycle, 128).
    void compact(unsigned cycle);
    // The first position of the block at `start` among the tempCount values placed so far.
    int32_t findOverlappingPosition(unsigned start, const unsigned short* tempIndex,
                                    int32_t tempCount, unsigned cycle) const;

    T* getArray() const { return array_; }
    unsigned short* getIndex() const { return index_; }
    int32_t getCount() const { return count_; }
    bool isCompact() const { return compact_; }
    bool isBogus() const { return bogus_; }

  private:
    T* array_;
    unsigned short* index_;
    int32_t count_;
    bool compact_;
    bool bogus_;
};

using CompactByteArray = CompactArray<int8_t>;
using CompactShortArray = CompactArray<int16_t>;

extern template class CompactArray<int8_t>;
extern template class CompactArray<int16_t>;

#endif
