// Parameter blocks: small hash tables of name/value copies, read bucket by bucket by plug-ins.
#include <cstdlib>
#include <cstring>

#include "vqapi.h"

namespace {

// Stores name/value pairs in a fixed number of hash buckets, each a linked list of entries that
// point to separately allocated parameters. Inserting, finding and removing all pick the bucket
// through bucketOf, so hsize must not change once a block holds entries. For example, "ab" hashes
// to 97 * 31 + 98 = 3105, which is bucket 5 of 10. Names are compared with case, and nothing here
// locks, so callers sharing a block between threads must serialise their use.
unsigned bucketOf(const char* name, int hsize) {
    unsigned h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = h * 31 + *p;
    return h % unsigned(hsize);
}

char* copyText(const char* text) {
    return strdup(text == nullptr ? "" : text);
}

}  // namespace

extern "C" VqPblock* INTpblock_create(int buckets) {
    // At least one bucket, because bucketOf divides by this count.
    if (buckets < 1) buckets = 1;
    VqPblock* pb = static_cast<VqPblock*>(std::malloc(sizeof(VqPblock)));
    if (pb == nullptr) return nullptr;
    pb->hsize = buckets;
    // Zeroed, so every bucket starts as an empty list.
    pb->ht = static_cast<VqPbEntry**>(std::calloc(size_t(buckets), sizeof(VqPbEntry*)));
    if (pb->ht == nullptr) {
        std::free(pb);
        return nullptr;
    }
    return pb;
}

extern "C" void INTparam_free(VqParam* param) {
    if (param == nullptr) return;
    std::free(param->name);
    std::free(param->value);
    std::free(param);
}

extern "C" void INTpblock_free(VqPblock* pb) {
    if (pb == nullptr) return;
    for (int i = 0; i < pb->hsize; ++i) {
        VqPbEntry* e = pb->ht[i];
        while (e != nullptr) {
            // Read before the entry is freed, as the link lives inside it.
            VqPbEntry* next = e->next;
            INTparam_free(e->param);
            std::free(e);
            e = next;
        }
    }
    std::free(pb->ht);
    std::free(pb);
}

extern "C" VqParam* INTparam_create(const char* name, const char* value) {
    if (name == nullptr) return nullptr;
    VqParam* p = static_cast<VqParam*>(std::malloc(sizeof(VqParam)));
    if (p == nullptr) return nullptr;
    p->name = copyText(name);
    p->value = copyText(value);
    // Either copy may have failed; INTparam_free copes with the half-built parameter because free
    // ignores null.
    if (p->name == nullptr || p->value == nullptr) {
        INTparam_free(p);
        return nullptr;
    }
    return p;
}

// Takes over param: the block frees it later, and if no entry can be allocated it is freed at
// once, so the caller must not free it after this call.
extern "C" void INTpblock_pinsert(VqParam* param, VqPblock* pb) {
    if (param == nullptr || pb == nullptr) return;
    VqPbEntry* e = static_cast<VqPbEntry*>(std::malloc(sizeof(VqPbEntry)));
    if (e == nullptr) {
        INTparam_free(param);
        return;
    }
    e->param = param;
    // Appended, so pairs of one name come back in the order they went in.
    e->next = nullptr;
    // Points at the link to fill, not at an entry, so an empty bucket and the end of a chain are
    // handled alike.
    VqPbEntry** slot = &pb->ht[bucketOf(param->name, pb->hsize)];
    while (*slot != nullptr) slot = &(*slot)->next;
    *slot = e;
}

extern "C" char* INTpblock_findval(const char* name, const VqPblock* pb) {
    if (name == nullptr || pb == nullptr) return nullptr;
    // The first match wins, so of several pairs with one name the oldest is returned. The text
    // still belongs to the block and must not be freed by the caller.
    for (VqPbEntry* e = pb->ht[bucketOf(name, pb->hsize)]; e != nullptr; e = e->next)
        if (std::strcmp(e->param->name, name) == 0) return e->param->value;
    return nullptr;
}

extern "C" VqParam* INTpblock_nvinsert(const char* name, const char* value, VqPblock* pb) {
    if (pb == nullptr) return nullptr;
    VqParam* p = INTparam_create(name, value);
    if (p == nullptr) return nullptr;
    INTpblock_pinsert(p, pb);
    return p;
}

extern "C" VqParam* INTpblock_fr(const char* name, VqPblock* pb, int remove) {
    if (name == nullptr || pb == nullptr) return nullptr;
    // Walks the links themselves, so removing the first entry of a bucket needs no special case.
    for (VqPbEntry** slot = &pb->ht[bucketOf(name, pb->hsize)]; *slot != nullptr;
         slot = &(*slot)->next) {
        VqPbEntry* e = *slot;
        if (std::strcmp(e->param->name, name) != 0) continue;
        VqParam* p = e->param;
        // Only the entry is freed here. A removed parameter passes to the caller, who releases it
        // with INTparam_free; without remove it stays the block's own.
        if (remove) {
            *slot = e->next;
            std::free(e);
        }
        return p;
    }
    return nullptr;
}

extern "C" VqParam* pblock_nvreplace(const char* name, const char* value, VqPblock* pb) {
    VqParam* p = INTpblock_fr(name, pb, 0);
    if (p == nullptr) return INTpblock_nvinsert(name, value, pb);
    // Copied before the old value is freed, so a failed allocation leaves the pair intact and
    // value may even point into the old text. Only the oldest pair of that name changes.
    char* copy = copyText(value);
    if (copy == nullptr) return nullptr;
    std::free(p->value);
    p->value = copy;
    return p;
}

// Adds copies to what dst already holds, so a name present in both ends up there twice, with dst's
// own pair found first. Each name is hashed again, which lets the two blocks differ in bucket
// count.
extern "C" void INTpblock_copy(const VqPblock* src, VqPblock* dst) {
    if (src == nullptr || dst == nullptr) return;
    for (int i = 0; i < src->hsize; ++i)
        for (VqPbEntry* e = src->ht[i]; e != nullptr; e = e->next)
            INTpblock_nvinsert(e->param->name, e->param->value, dst);
}
