// The info tree's index of names: open addressing over the positions of the tree's records, in
// groups of sixteen slots a cache line, with a folded copy of each name's first bytes in file
// order beside it. Four bytes a slot and twenty a record (its folded start and its whole hash)
// keep the index small beside the file.
#include "name_index.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "setupkit/ascii_text.h"

namespace vq {

namespace {

constexpr uint32_t kNeverUsed = 0;
constexpr uint32_t kShared = 0x80000000u;
// The position field needs a spare value for a gone name, and the hash keeps at least one bit.
constexpr unsigned kMaxBits = 30;
constexpr size_t kKept = 15;  // folded bytes kept a name
constexpr unsigned char kLong = 0xff;

// Groups of slots keep probes short up to seven eighths full; a table made again is at most
// half full, so that more than a third of its slots are filled before it is made again.
bool overLoad(size_t used, size_t size) {
    return used * 8 > size * 7;
}

bool roomyFor(size_t count, size_t size) {
    return count * 2 <= size;
}

// The most records a table of kMaxBits bits takes; past them look-ups scan.
constexpr int kMaxNames = static_cast<int>((size_t{1} << kMaxBits) / 2);

unsigned lowestBit(unsigned bits) {
    return static_cast<unsigned>(__builtin_ctz(bits));
}

}  // namespace

// Bit k set for each slot k of the group whose masked word equals `want`; one compare of the
// whole line where the machine has vectors.
unsigned NameIndex::matching(const Group& group, uint32_t mask, uint32_t want) {
    const uint32_t* slots = group.slot;
#if defined(__SSE2__)
    const __m128i masks = _mm_set1_epi32(static_cast<int>(mask));
    const __m128i wanted = _mm_set1_epi32(static_cast<int>(want));
    unsigned bits = 0;
    for (size_t q = 0; q < kGroupSlots; q += 4) {
        const __m128i words = _mm_load_si128(reinterpret_cast<const __m128i*>(slots + q));
        const __m128i equal = _mm_cmpeq_epi32(_mm_and_si128(words, masks), wanted);
        bits |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(equal))) << q;
    }
    return bits;
#else
    unsigned bits = 0;
    for (size_t k = 0; k < kGroupSlots; ++k)
        bits |= static_cast<unsigned>((slots[k] & mask) == want) << k;
    return bits;
#endif
}

inline NameIndex::Key NameIndex::keyOf(const char* name) {
    Key key{name, {}, 2166136261u};
    size_t n = 0;
    for (; name[n] != '\0'; ++n) {
        const unsigned char c = asciiLower(name[n]);
        if (n < kKept) key.folded.bytes[n] = c;
        key.hash = (key.hash ^ c) * 16777619u;
    }
    key.folded.bytes[kKept] = n <= kKept ? static_cast<unsigned char>(n) : kLong;
    return key;
}

inline bool NameIndex::holds(const NameArray& names, uint32_t position, const Key& key) const {
    const Folded& kept = folded_[position - 1];
    if (std::memcmp(kept.bytes, key.folded.bytes, sizeof kept.bytes) != 0) return false;
    return kept.bytes[kKept] != kLong ||
           asciiCaseEqual(names.at(static_cast<int>(position - 1)), key.name);
}

inline long NameIndex::find(const NameArray& names, const Key& key) const {
    if (groups_.empty()) return -1;
    const uint32_t mask = positionMask();
    const uint32_t tags = ~mask & ~kShared;
    const size_t groupMask = groups_.size() - 1;
    for (size_t g = key.hash & groupMask;; g = (g + 1) & groupMask) {
        const uint32_t* slots = groups_[g].slot;
        for (unsigned hits = matching(groups_[g], tags, key.hash & tags); hits != 0;
             hits &= hits - 1) {
            const unsigned k = lowestBit(hits);
            const uint32_t position = slots[k] & mask;
            if (position != kNeverUsed && position != mask && holds(names, position, key))
                return static_cast<long>(g * kGroupSlots + k);
        }
        if (matching(groups_[g], ~0u, kNeverUsed) != 0) return -1;
    }
}

int NameIndex::lookup(const NameArray& names, const char* name) const {
    const long i = find(names, keyOf(name));
    return i >= 0 ? static_cast<int>((slotAt(static_cast<size_t>(i)) & positionMask()) - 1) : -1;
}

int NameIndex::first(const NameArray& names, const char* name) const {
    const long i = find(names, keyOf(name));
    if (i < 0) return -1;
    const uint32_t slot = slotAt(static_cast<size_t>(i));
    if (!last_ || (slot & kShared) == 0) return static_cast<int>((slot & positionMask()) - 1);
    int k = 0;
    while (!asciiCaseEqual(names.at(k), name)) ++k;
    return k;
}

uint32_t& NameIndex::place(const NameArray& names, const Key& key) {
    const long found = find(names, key);
    if (found >= 0) return slotAt(static_cast<size_t>(found));
    // The first gone or never-used slot on the name's probe path; find stopped at a group with
    // a never-used one.
    const uint32_t mask = positionMask();
    const size_t groupMask = groups_.size() - 1;
    for (size_t g = key.hash & groupMask;; g = (g + 1) & groupMask) {
        uint32_t* slots = groups_[g].slot;
        const unsigned gone = matching(groups_[g], mask, mask);
        const unsigned never = matching(groups_[g], ~0u, kNeverUsed);
        if ((gone | never) == 0) continue;
        const unsigned k = lowestBit(gone != 0 ? gone : never);
        if (gone == 0) ++used_;
        return slots[k];
    }
}

void NameIndex::grow(const NameArray& names) {
    // Gone names are dropped here. The slots keep only part of each hash; the rest comes from
    // the hashes kept by position, so that no text of the tree is read again.
    std::vector<Group> old;
    old.swap(groups_);
    const uint32_t oldMask = static_cast<uint32_t>(old.size() * kGroupSlots - 1);
    size_t groups = 1;
    while (!roomyFor(static_cast<size_t>(names.count), groups * kGroupSlots)) groups *= 2;
    groups_.assign(groups, Group{});
    used_ = 0;
    const uint32_t mask = positionMask();
    const uint32_t tags = ~mask & ~kShared;
    for (const Group& group : old) {
        for (const uint32_t slot : group.slot) {
            const uint32_t position = slot & oldMask;
            if (position == kNeverUsed || position == oldMask) continue;
            const uint32_t hash = hashes_[position - 1];
            size_t g = hash & (groups - 1);
            unsigned never = 0;
            while ((never = matching(groups_[g], ~0u, kNeverUsed)) == 0) g = (g + 1) & (groups - 1);
            groups_[g].slot[lowestBit(never)] = (slot & kShared) | (hash & tags) | position;
            ++used_;
        }
    }
}

void NameIndex::drop() {
    std::vector<Group>().swap(groups_);
    std::vector<Folded>().swap(folded_);
    std::vector<uint32_t>().swap(hashes_);
    used_ = 0;
    indexed_ = 0;
}

void NameIndex::rebuild(const NameArray& names) {
    drop();
    folded_.reserve(static_cast<size_t>(names.count));
    hashes_.reserve(static_cast<size_t>(names.count));
    for (int i = 0; i < names.count; ++i) insert(names, i);
}

void NameIndex::added(const NameArray& names, int at) {
    if (names.count > kMaxNames) {
        drop();
        return;
    }
    if (groups_.empty() || indexed_ != names.count - 1) {
        rebuild(names);
        return;
    }
    insert(names, at);
}

void NameIndex::insert(const NameArray& names, int at) {
    // Equal names share a slot, so the records can outnumber the slots their positions fit.
    const size_t size = groups_.size() * kGroupSlots;
    if (size == 0 || overLoad(static_cast<size_t>(used_) + 1, size) ||
        static_cast<size_t>(names.count) + 1 >= size)
        grow(names);
    const Key key = keyOf(names.at(at));
    uint32_t& slot = place(names, key);
    // An appended record is the last; a renamed one keeps its place.
    if (static_cast<size_t>(at) == folded_.size()) {
        folded_.push_back(key.folded);
        hashes_.push_back(key.hash);
    } else {
        folded_[static_cast<size_t>(at)] = key.folded;
        hashes_[static_cast<size_t>(at)] = key.hash;
    }
    const uint32_t mask = positionMask();
    const uint32_t held = slot & mask;
    const uint32_t position = static_cast<uint32_t>(at) + 1;
    if (held == kNeverUsed || held == mask) {
        slot = (key.hash & ~mask & ~kShared) | position;
    } else {
        slot |= kShared;
        if (last_ ? position > held : position < held) slot = (slot & ~mask) | position;
    }
    ++indexed_;
}

void NameIndex::removing(const NameArray& names, int at, bool shift) {
    if (!covers(names)) return;
    const Key key = keyOf(names.at(at));
    const long i = find(names, key);
    if (i < 0) return;
    const uint32_t mask = positionMask();
    uint32_t& slot = slotAt(static_cast<size_t>(i));
    const uint32_t position = static_cast<uint32_t>(at) + 1;
    if ((slot & mask) == position) {
        // The record that answers goes: the nearest other record of the name answers instead.
        uint32_t other = mask;
        if ((slot & kShared) != 0) {
            const int step = last_ ? -1 : 1;
            for (int k = at + step; k >= 0 && k < names.count; k += step) {
                if (asciiCaseEqual(names.at(k), key.name)) {
                    other = static_cast<uint32_t>(k) + 1;
                    break;
                }
            }
        }
        slot = (slot & ~mask) | other;
    }
    --indexed_;
    if (!shift) return;
    folded_.erase(folded_.begin() + at);
    hashes_.erase(hashes_.begin() + at);
    for (Group& group : groups_) {
        for (uint32_t& s : group.slot) {
            const uint32_t held = s & mask;
            if (held != kNeverUsed && held != mask && held > position) --s;
        }
    }
}

}  // namespace vq
