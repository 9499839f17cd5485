// The maps of the CIDFont writer: code to CID from the CMap (codes taken to Unicode), and CID to
// code. Both are built by sorting, with the results that inserting pair by pair into a sorted
// array gives, so that a CMap of a million codes in falling order takes no quadratic time.
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "convert/cid_writer.h"

namespace tessmer {
namespace {

// Enough for every real CMap many times over; more is taken for a broken or hostile file.
constexpr uint64_t kMaxCodes = 1048576;

bool privateUse(unsigned code) {
    unsigned low = code & 0xFFFF;
    return low >= 0xE000 && low <= 0xF8FF;
}

struct TableRelease {
    void operator()(const unsigned char* t) const { XlatManager::releaseTable(t); }
};

}  // namespace

bool Search(const mapping* map, int n, unsigned key, int& position) {
    long lo = 0;
    long hi = n - 1;
    while (lo <= hi) {
        long mid = (lo + hi) / 2;
        if (key <= map[mid].source) hi = mid - 1;
        if (key >= map[mid].source) lo = mid + 1;
    }
    if (lo - 1 > hi) {
        position = static_cast<int>(lo - 1);
        return true;
    }
    position = static_cast<int>(lo);
    return false;
}

void InsertAt(mapping* map, int& n, unsigned source, unsigned target, int position) {
    std::memmove(map + position + 1, map + position,
                 sizeof(mapping) * static_cast<size_t>(n - position));
    map[position] = mapping{source, target};
    ++n;
}

void AddUnique(mapping* map, int& n, unsigned source, unsigned target) {
    int position;
    if (Search(map, n, source, position))
        map[position].target = target;
    else
        InsertAt(map, n, source, target, position);
}

void SortMappingBySource(mapping* map, int first, int last) {
    if (first >= last) return;
    std::sort(map + first, map + last + 1,
              [](const mapping& a, const mapping& b) { return a.source < b.source; });
}

int ProcessCMapFile(const CMap& cmap, mapping*& map, XlatManager* xman) {
    map = nullptr;
    if (cmap.encoding == kNoCMapEncoding) return 0;
    uint64_t total = cmap.cidChars.size();
    for (const CMap::CIDRange& r : cmap.cidRanges)
        if (r.high >= r.low) total += uint64_t{r.high} - r.low + 1;
    if (total > kMaxCodes || total == 0) return 0;

    // Every pair in file order (ranges, then characters); for each code the last pair counts.
    std::vector<mapping> pairs;
    pairs.reserve(static_cast<size_t>(total));
    for (const CMap::CIDRange& r : cmap.cidRanges) {
        if (r.high < r.low) continue;
        for (uint64_t code = r.low; code <= r.high; ++code)
            pairs.push_back(mapping{static_cast<unsigned>(code),
                                    static_cast<unsigned>(r.cid + (code - r.low))});
    }
    for (const CMap::CIDChar& c : cmap.cidChars) pairs.push_back(mapping{c.code, c.cid});
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const mapping& a, const mapping& b) { return a.source < b.source; });
    std::vector<mapping> unique;
    unique.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        if (i + 1 == pairs.size() || pairs[i + 1].source != pairs[i].source)
            unique.push_back(pairs[i]);

    if (cmap.encoding != kEncUnicode) {
        if (xman == nullptr) return 0;
        std::unique_ptr<const unsigned char, TableRelease> table(
            xman->loadTable(cmap.encoding, kEncUnicode));
        if (!table) return 0;
        for (mapping& m : unique) m.source = xlat(table.get(), m.source);
    }
    // A code without a translation, or beyond 16 bits, has no place in the glyph index array.
    unique.erase(std::remove_if(unique.begin(), unique.end(),
                                [](const mapping& m) { return m.source >= 65536; }),
                 unique.end());
    if (unique.empty()) return 0;
    map = new mapping[unique.size()];
    std::copy(unique.begin(), unique.end(), map);
    int n = static_cast<int>(unique.size());
    SortMappingBySource(map, 0, n - 1);
    return n;
}

int InvertAndSort(const mapping* map, int n, mapping*& inverted) {
    inverted = nullptr;
    if (n <= 0) return 0;
    // Per CID, in map order: the first code stays unless it is a Private Use code and a later one
    // is not; then the first such later code takes its place for good.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [map](int a, int b) { return map[a].target < map[b].target; });
    std::vector<mapping> result;
    for (size_t i = 0; i < order.size();) {
        unsigned cid = map[order[i]].target;
        unsigned code = map[order[i]].source;
        size_t j = i + 1;
        for (; j < order.size() && map[order[j]].target == cid; ++j)
            if (privateUse(code) && !privateUse(map[order[j]].source)) code = map[order[j]].source;
        result.push_back(mapping{cid, code});
        i = j;
    }
    inverted = new mapping[result.size()];
    std::copy(result.begin(), result.end(), inverted);
    return static_cast<int>(result.size());
}

}  // namespace tessmer
