// The filter table: names with a type character ("+", "-", "."), grouped by name length with the
// longest names first and, within one length, the entry inserted last first. A lookup examines
// only the names of its own length and compares them from the last character backwards, since
// paths that share long prefixes differ near their ends.
#ifndef MURVANE_FILTER_TABLE_H
#define MURVANE_FILTER_TABLE_H

#include <stddef.h>

#include <string_view>

class FilterTable {
  public:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    FilterTable() = default;
    ~FilterTable();
    FilterTable(const FilterTable&) = delete;
    FilterTable& operator=(const FilterTable&) = delete;

    // Inserts at the front of the name's length group; duplicates are kept.
    void insert(std::string_view name, char type);
    // Position of the first entry of the name's group with that name, or kNotFound.
    size_t find(std::string_view name) const;

    // The entry that decides about a name: its own, or else that of the nearest listed ancestor
    // (the name cut at its last "/", repeatedly; an empty part before the "/" stands for "/").
    struct Decision {
        size_t pos = kNotFound;
        bool own = false;
        bool found() const { return pos != kNotFound; }
    };
    Decision decide(std::string_view name) const;

    // Swaps the entry with the first of its length group, so that the next lookup of the same
    // name finds it first.
    void moveToFront(size_t pos);
    void clear();

    size_t size() const { return count_; }
    char type(size_t pos) const { return entries_[pos].type; }
    void setType(size_t pos, char type) { entries_[pos].type = type; }
    std::string_view name(size_t pos) const {
        return std::string_view(entries_[pos].name, entries_[pos].length);
    }
    // The listed type of a name, or '\0' when it is not listed.
    char typeOf(std::string_view name) const {
        size_t pos = find(name);
        return pos == kNotFound ? '\0' : type(pos);
    }

  private:
    struct Entry {
        char* name;
        size_t length;
        char type;
    };
    // Entries longer than `length`: where the group of that length begins, found by halving,
    // so that an entry costs the same to add whatever its length.
    size_t groupStart(size_t length) const;

    Entry* entries_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

#endif
