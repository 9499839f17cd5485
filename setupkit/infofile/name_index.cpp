// The info tree's index of names: open addressing over the positions of the tree's own texts,
// which it compares with the tree's case rule; the texts are not copied.
#include "name_index.h"

#include "setupkit/ascii_text.h"

namespace vq {

namespace {

constexpr int32_t kNeverUsed = -1;
constexpr int32_t kGone = -2;

uint32_t foldedHash(const char* name) {
    uint32_t h = 2166136261u;
    for (; *name != '\0'; ++name) h = (h ^ asciiLower(*name)) * 16777619u;
    return h;
}

}  // namespace

void NameIndex::rebuild(const NameArray& names) {
    slots_.clear();
    used_ = 0;
    indexed_ = 0;
    for (int i = 0; i < names.count; ++i) insert(names, i);
}

long NameIndex::find(const NameArray& names, const char* name, uint32_t hash) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.first == kNeverUsed) return -1;
        if (slot.count > 0 && slot.hash == hash && asciiCaseEqual(names.at(slot.first), name))
            return static_cast<long>(i);
    }
}

int NameIndex::first(const NameArray& names, const char* name) const {
    const long i = find(names, name, foldedHash(name));
    return i >= 0 ? slots_[static_cast<size_t>(i)].first : -1;
}

int NameIndex::last(const NameArray& names, const char* name) const {
    const long i = find(names, name, foldedHash(name));
    return i >= 0 ? slots_[static_cast<size_t>(i)].last : -1;
}

NameIndex::Slot& NameIndex::place(const NameArray& names, const char* name, uint32_t hash) {
    const size_t mask = slots_.size() - 1;
    Slot* gone = nullptr;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.first == kNeverUsed) {
            if (gone != nullptr) return *gone;
            ++used_;
            return slot;
        }
        if (slot.count == 0) {
            if (gone == nullptr) gone = &slot;
        } else if (slot.hash == hash && asciiCaseEqual(names.at(slot.first), name)) {
            return slot;
        }
    }
}

void NameIndex::grow(const NameArray& names) {
    // Gone names are dropped here; the table stays at most half full.
    std::vector<Slot> old;
    old.swap(slots_);
    size_t size = 16;
    while (size < static_cast<size_t>(names.count) * 4) size *= 2;
    slots_.assign(size, Slot{0, kNeverUsed, 0, 0});
    used_ = 0;
    for (const Slot& slot : old) {
        if (slot.count == 0) continue;
        const size_t mask = slots_.size() - 1;
        size_t i = slot.hash & mask;
        while (slots_[i].first != kNeverUsed) i = (i + 1) & mask;
        slots_[i] = slot;
        ++used_;
    }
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
    if (slot.count == 0) {
        slot = Slot{hash, at, at, 1};
    } else {
        if (at < slot.first) slot.first = at;
        if (at > slot.last) slot.last = at;
        ++slot.count;
    }
    ++indexed_;
}

void NameIndex::removing(const NameArray& names, int at, bool shift) {
    if (!covers(names)) return;
    const long i = find(names, names.at(at), foldedHash(names.at(at)));
    if (i < 0) return;
    Slot& slot = slots_[static_cast<size_t>(i)];
    if (--slot.count == 0) {
        slot.first = kGone;
    } else if (at == slot.first) {
        int next = at + 1;
        while (!asciiCaseEqual(names.at(next), names.at(at))) ++next;
        slot.first = next;
    } else if (at == slot.last) {
        int before = at - 1;
        while (!asciiCaseEqual(names.at(before), names.at(at))) --before;
        slot.last = before;
    }
    --indexed_;
    if (!shift) return;
    for (Slot& s : slots_) {
        if (s.count == 0) continue;
        if (s.first > at) --s.first;
        if (s.last > at) --s.last;
    }
}

}  // namespace vq
