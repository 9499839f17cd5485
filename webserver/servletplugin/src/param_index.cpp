// The parameter index: pairs and per-name chains in arrays that double as they grow, a hash table
// of distinct names kept at most half full, all in the request's pool.
#include "param_index.h"

#include <cstring>
#include <type_traits>

#include "keyed_hash.h"

namespace {

// A pool array of count elements with the first `used` copied from old.
template <class T>
T* grown(VqPool* pool, const T* old, int used, int count) {
    // Leaves the old array alone, so the caller can still keep it when this returns null.
    auto* bigger = static_cast<T*>(INTpool_malloc(pool, sizeof(T) * size_t(count)));
    if (bigger != nullptr && used > 0) std::memcpy(bigger, old, sizeof(T) * size_t(used));
    return bigger;
}

// Capacities are 16 doubled some number of times, hence powers of two, which the slot mask relies
// on. From 16 with 17 needed the result is 32.
int nextCapacity(int capacity, int needed) {
    int c = capacity == 0 ? 16 : capacity;
    while (c < needed) c *= 2;
    return c;
}

// The bytes copyText writes for the text.
size_t textRoom(const char* text, size_t length) {
    // One byte for the terminator, plus one extra for each zero byte, since that becomes two. The
    // three bytes a, 0, b need 5.
    size_t room = length + 1;
    const char* end = text + length;
    for (const char* p = text; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
        if (p == nullptr) break;
        ++room;
    }
    return room;
}

// Copies the text to out with each 0 as C0 80; the byte after its end.
char* copyText(char* out, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\0') {
            *out++ = text[i];
            continue;
        }
        *out++ = static_cast<char>(0xC0);
        *out++ = static_cast<char>(0x80);
    }
    *out++ = '\0';
    return out;
}

}  // namespace

ParamIndex* ParamIndex::create(VqPool* pool) {
    static_assert(std::is_standard_layout<ParamIndex>::value,
                  "the original request's field is read as the VqParamList at the start");
    void* place = INTpool_malloc(pool, sizeof(ParamIndex));
    if (place == nullptr) return nullptr;
    // No constructor runs on the pool memory, so the fields must be assigned one by one below.
    auto* index = static_cast<ParamIndex*>(place);
    index->list_ = VqParamList{0, nullptr};
    index->pool_ = pool;
    index->itemCapacity_ = 0;
    index->nextOfName_ = nullptr;
    index->names_ = nullptr;
    index->nameCount_ = 0;
    index->nameCapacity_ = 0;
    index->slots_ = nullptr;
    index->slotMask_ = 0;
    return index;
}

bool ParamIndex::reserveItems(int more) {
    const int needed = list_.count + more;
    if (needed <= itemCapacity_) return true;
    const int capacity = nextCapacity(itemCapacity_, needed);
    VqParamItem* items = grown(pool_, list_.items, list_.count, capacity);
    int* next = grown(pool_, nextOfName_, list_.count, capacity);
    // Both new arrays must exist before either old one is freed; on failure the index keeps its
    // previous arrays and capacity.
    if (items == nullptr || next == nullptr) return false;
    INTpool_free(pool_, list_.items);
    INTpool_free(pool_, nextOfName_);
    list_.items = items;
    nextOfName_ = next;
    itemCapacity_ = capacity;
    return true;
}

// The table of slots is rebuilt at twice the names' room, so it never gets more than half full.
bool ParamIndex::reserveNames(int more) {
    const int needed = nameCount_ + more;
    if (needed <= nameCapacity_) return true;
    const int capacity = nextCapacity(nameCapacity_, needed);
    Name* names = grown(pool_, names_, nameCount_, capacity);
    auto* slots = static_cast<int*>(INTpool_malloc(pool_, sizeof(int) * 2 * size_t(capacity)));
    if (names == nullptr || slots == nullptr) return false;
    INTpool_free(pool_, names_);
    INTpool_free(pool_, slots_);
    names_ = names;
    nameCapacity_ = capacity;
    slots_ = slots;
    // The slot count is a power of two, so masking a hash with count minus one gives a valid
    // position.
    slotMask_ = 2 * size_t(capacity) - 1;
    // Filling with 0xFF bytes makes every int -1, the mark of an empty slot.
    std::memset(slots_, 0xFF, sizeof(int) * 2 * size_t(capacity));
    // Positions depend on the mask, so the names are entered again, using their stored hashes.
    for (int i = 0; i < nameCount_; ++i) insertSlot(i);
    return true;
}

// Linear probing: takes the first empty slot from the hash's position, wrapping at the end. The
// name must not be in the table yet, and the half-empty table guarantees that the loop ends.
void ParamIndex::insertSlot(int nameIndex) {
    size_t at = size_t(names_[nameIndex].hash) & slotMask_;
    while (slots_[at] >= 0) at = (at + 1) & slotMask_;
    slots_[at] = nameIndex;
}

// Returns an index into names_, or -1. An empty slot ends the search, which works because names
// are never removed. The text is compared only when the full hashes agree.
int ParamIndex::findName(const char* name, uint64_t hash) const {
    if (slots_ == nullptr) return -1;
    for (size_t at = size_t(hash) & slotMask_; slots_[at] >= 0; at = (at + 1) & slotMask_) {
        const Name& n = names_[slots_[at]];
        if (n.hash == hash && std::strcmp(list_.items[n.firstItem].name, name) == 0)
            return slots_[at];
    }
    return -1;
}

bool ParamIndex::append(const VqParamItem* items, int count) {
    if (count <= 0) return true;
    size_t room = 0;
    for (int i = 0; i < count; ++i)
        room += textRoom(items[i].name, items[i].nameLength) +
                textRoom(items[i].value, items[i].valueLength);
    // One block holds the names and values of the whole batch, so it must be exactly as large as
    // the copies made below.
    auto* texts = static_cast<char*>(INTpool_malloc(pool_, room));
    if (texts == nullptr || !reserveItems(count)) return false;
    for (int i = 0; i < count; ++i) {
        VqParamItem& to = list_.items[list_.count];
        to.name = texts;
        texts = copyText(texts, items[i].name, items[i].nameLength);
        // The length is taken from the copy, less its terminator, since encoding zero bytes makes
        // the text longer than the input.
        to.nameLength = size_t(texts - to.name) - 1;
        to.value = texts;
        texts = copyText(texts, items[i].value, items[i].valueLength);
        to.valueLength = size_t(texts - to.value) - 1;
        // Hashes the encoded name, which has no zero byte inside. That is why lookups can use
        // strlen and strcmp and still see the whole name.
        const uint64_t hash = servletplugin::keyedHash(to.name, to.nameLength);
        int n = findName(to.name, hash);
        if (n < 0) {
            if (!reserveNames(1)) return false;
            n = nameCount_++;
            names_[n] = Name{hash, list_.count, list_.count, 0};
            insertSlot(n);
        } else {
            // The old last item must be linked before lastItem moves on. For a=1, b=2, a=3 this
            // sets nextOfName_[0] to 2, and the chain of a runs 0, 2.
            nextOfName_[names_[n].lastItem] = list_.count;
            names_[n].lastItem = list_.count;
        }
        nextOfName_[list_.count] = -1;
        ++names_[n].count;
        ++list_.count;
    }
    return true;
}

const char* ParamIndex::first(const char* name) const {
    if (name == nullptr) return nullptr;
    const int n = findName(name, servletplugin::keyedHash(name, std::strlen(name)));
    return n < 0 ? nullptr : list_.items[names_[n].firstItem].value;
}

// Walks the name's chain, so values come out in the order they were added. The array comes from
// INTsystem_malloc, but the strings it points to remain in the pool. An unknown name gives 0 and a
// null array.
int ParamIndex::values(const char* name, char**& out) const {
    out = nullptr;
    if (name == nullptr) return 0;
    const int n = findName(name, servletplugin::keyedHash(name, std::strlen(name)));
    if (n < 0) return 0;
    out = static_cast<char**>(INTsystem_malloc(sizeof(char*) * size_t(names_[n].count)));
    if (out == nullptr) return 0;
    int k = 0;
    for (int i = names_[n].firstItem; i >= 0; i = nextOfName_[i]) out[k++] = list_.items[i].value;
    return k;
}

int ParamIndex::names(char**& out) const {
    out = nullptr;
    if (nameCount_ == 0) return 0;
    out = static_cast<char**>(INTsystem_malloc(sizeof(char*) * size_t(nameCount_)));
    if (out == nullptr) return 0;
    // A name is entered in names_ when it first appears, so the result follows that order without
    // duplicates.
    for (int i = 0; i < nameCount_; ++i) out[i] = list_.items[names_[i].firstItem].name;
    return nameCount_;
}
