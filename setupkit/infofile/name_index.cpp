// The info tree's index of names: open addressing over the positions of the tree's own texts,
// which it compares with the tree's case rule; the texts are not copied. A slot is eight bytes,
// so the index of a large file stays small beside the file's own texts.
#include "name_index.h"

#include "setupkit/ascii_text.h"

namespace vq {

namespace {

constexpr int32_t kNeverUsed = -1;
constexpr int32_t kGone = -2;
constexpr uint32_t kShared = 0x80000000u;

uint32_t foldedHash(const char* name) {
    uint32_t h = 2166136261u;
    for (; *name != '\0'; ++name) h = (h ^ asciiLower(*name)) * 16777619u;
    return h & ~kShared;
}

}  // namespace

long NameIndex::find(const NameArray& names, const char* name, uint32_t hash) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.at == kNeverUsed) return -1;
        if (slot.at >= 0 && (slot.tag & ~kShared) == hash &&
            asciiCaseEqual(names.at(slot.at), name))
            return static_cast<long>(i);
    }
}

int NameIndex::lookup(const NameArray& names, const char* name) const {
    const long i = find(names, name, foldedHash(name));
    return i >= 0 ? slots_[static_cast<size_t>(i)].at : -1;
}

int NameIndex::first(const NameArray& names, const char* name) const {
    const long i = find(names, name, foldedHash(name));
    if (i < 0) return -1;
    const Slot& slot = slots_[static_cast<size_t>(i)];
    if (!last_ || (slot.tag & kShared) == 0) return slot.at;
    int k = 0;
    while (!asciiCaseEqual(names.at(k), name)) ++k;
    return k;
}

NameIndex::Slot& NameIndex::place(const NameArray& names, const char* name, uint32_t hash) {
    const size_t mask = slots_.size() - 1;
    Slot* gone = nullptr;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.at == kNeverUsed) {
            if (gone != nullptr) return *gone;
            ++used_;
            return slot;
        }
        if (slot.at == kGone) {
            if (gone == nullptr) gone = &slot;
        } else if ((slot.tag & ~kShared) == hash && asciiCaseEqual(names.at(slot.at), name)) {
            return slot;
        }
    }
}

void NameIndex::grow(const NameArray& names) {
    // Gone names are dropped here; the table stays at most half full.
    std::vector<Slot> old;
    old.swap(slots_);
    size_t size = 16;
    while (size < static_cast<size_t>(names.count) * 2 + 2) size *= 2;
    slots_.assign(size, Slot{0, kNeverUsed});
    used_ = 0;
    const size_t mask = size - 1;
    for (const Slot& slot : old) {
        if (slot.at < 0) continue;
        size_t i = slot.tag & ~kShared & mask;
        while (slots_[i].at != kNeverUsed) i = (i + 1) & mask;
        slots_[i] = slot;
        ++used_;
    }
}

void NameIndex::rebuild(const NameArray& names) {
    slots_.clear();
    used_ = 0;
    indexed_ = 0;
    for (int i = 0; i < names.count; ++i) insert(names, i);
}

void NameIndex::added(const NameArray& names, int at) {
    if (slots_.empty() || indexed_ != names.count - 1) {
        rebuild(names);
        return;
    }
    insert(names, at);
}

void NameIndex::insert(const NameArray& names, int at) {
    if (slots_.empty() || static_cast<size_t>(used_ + 1) * 2 > slots_.size()) grow(names);
    const char* name = names.at(at);
    const uint32_t hash = foldedHash(name);
    Slot& slot = place(names, name, hash);
    if (slot.at < 0) {
        slot = Slot{hash, at};
    } else {
        slot.tag |= kShared;
        if (last_ ? at > slot.at : at < slot.at) slot.at = at;
    }
    ++indexed_;
}

void NameIndex::removing(const NameArray& names, int at, bool shift) {
    if (!covers(names)) return;
    const char* name = names.at(at);
    const long i = find(names, name, foldedHash(name));
    if (i < 0) return;
    Slot& slot = slots_[static_cast<size_t>(i)];
    if (slot.at == at) {
        // The record that answers goes: the nearest other record of the name answers instead.
        int other = kGone;
        if ((slot.tag & kShared) != 0) {
            const int step = last_ ? -1 : 1;
            for (int k = at + step; k >= 0 && k < names.count; k += step) {
                if (asciiCaseEqual(names.at(k), name)) {
                    other = k;
                    break;
                }
            }
        }
        slot.at = other;
    }
    --indexed_;
    if (!shift) return;
    for (Slot& s : slots_)
        if (s.at > at) --s.at;
}

}  // namespace vq
