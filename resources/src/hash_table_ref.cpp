// HashTableRef: references into the bundle cache, the candidate search and the linking of
// aliases and parents, and key lookup along the chain.
#include "hash_table_ref.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "hash_node.h"
#include "hashkey.h"
#include "hashtable.h"
#include "nls_resource.h"
#include "property_resource_bundle.h"
#include "res_status.h"
#include "unicode_string.h"

namespace {

// At most this many names are tried for one full name.
const size_t kMaxCandidates = 4;

// The full name, then the text cut at its last "_" again and again while it stays at least as
// long as the bundle name; most specific first.
std::vector<std::string> candidateNames(const char* bundleName, const char* fullName) {
    std::vector<std::string> names{fullName};
    const size_t minimum = std::strlen(bundleName);
    std::string name = fullName;
    while (names.size() < kMaxCandidates) {
        const size_t cut = name.rfind('_');
        if (cut == std::string::npos || cut < minimum) break;
        name.resize(cut);
        names.push_back(name);
    }
    return names;
}

}  // namespace

HashNode* HashTableRef::fgRoot = nullptr;

HashTableRef::HashTableRef() : status_(NLS_PARAM_ERROR), node_(nullptr) {}

HashTableRef::HashTableRef(const char* bundleName, const char* fullName) : HashTableRef() {
    if (fullName == nullptr || *fullName == '\0') return;
    HashNode* node = searchHashNodeList(fullName);
    if (node == nullptr) node = searchForData(bundleName != nullptr ? bundleName : "", fullName);
    if (node == nullptr) {
        if (status_ != NLS_INTERNAL_PROGRAM_ERROR) status_ = NLS_FUNCTION_FAILED;
        return;
    }
    switch (node->state) {
        case HashNode::kLoaded:
            reference(node);
            status_ = kResSuccess;
            break;
        case HashNode::kAlias:
            reference(node->other);
            status_ = kResFallback;
            break;
        case HashNode::kNoSuchBundle:
            status_ = NLS_FUNCTION_FAILED;
            break;
        default:
            status_ = NLS_INTERNAL_PROGRAM_ERROR;
            break;
    }
}

HashTableRef::HashTableRef(const HashTableRef& other) : status_(other.status_), node_(nullptr) {
    reference(other.node_);
}

HashTableRef::~HashTableRef() {
    if (node_ != nullptr && node_->refCount > 0) --node_->refCount;
}

void HashTableRef::reference(HashNode* node) {
    node_ = node;
    if (node != nullptr) ++node->refCount;
}

HashNode* HashTableRef::searchHashNodeList(const char* name) {
    for (HashNode* node = fgRoot; node != nullptr; node = node->next) {
        if (node->name != nullptr && std::strcmp(node->name, name) == 0) return node;
    }
    return nullptr;
}

HashNode* HashTableRef::searchForData(const char* bundleName, const char* fullName) {
    std::vector<std::string> candidates = candidateNames(bundleName, fullName);
    std::vector<bool> found(candidates.size(), false);
    // Every candidate is visited, the most specific first; each is loaded at most once.
    for (size_t i = 0; i < candidates.size(); ++i) {
        const char* name = candidates[i].c_str();
        if (HashNode* node = searchHashNodeList(name)) {
            if (node->state == HashNode::kAlias || node->state == HashNode::kLoaded) {
                found[i] = true;
            } else if (node->state != HashNode::kNoSuchBundle) {
                status_ = NLS_INTERNAL_PROGRAM_ERROR;
                return nullptr;
            }
            continue;
        }
        Hashtable* table = PropertyResourceBundle::searchPathForData(name);
        if (table == nullptr) continue;
        HashNode* node = new (std::nothrow) HashNode(name);
        if (node == nullptr || node->status() != kResSuccess) {
            delete node;
            delete table;
            return nullptr;
        }
        delete node->table;
        node->table = table;
        node->state = HashNode::kLoaded;
        node->next = fgRoot;
        fgRoot = node;
        found[i] = true;
    }
    // From here on the most general first.
    std::reverse(candidates.begin(), candidates.end());
    std::vector<bool> general(found.rbegin(), found.rend());
    resolveNames(candidates, general);
    return searchHashNodeList(fullName);
}

// Candidates run from the most general to the most specific. A missing name becomes an alias
// of the nearest more general bundle found, or a known-missing node; a bundle loaded without a
// parent takes the nearest more general one found as its parent.
void HashTableRef::resolveNames(const std::vector<std::string>& candidates,
                                const std::vector<bool>& found) {
    HashNode* last = nullptr;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const char* name = candidates[i].c_str();
        if (found[i]) {
            last = searchHashNodeList(name);
            continue;
        }
        if (searchHashNodeList(name) != nullptr) continue;
        HashNode* node = new (std::nothrow) HashNode(name);
        if (node == nullptr || node->status() != kResSuccess) {
            delete node;
            return;
        }
        node->state = last != nullptr ? HashNode::kAlias : HashNode::kNoSuchBundle;
        node->other = last;
        node->next = fgRoot;
        fgRoot = node;
    }
    HashNode* previous = nullptr;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!found[i]) continue;
        HashNode* node = searchHashNodeList(candidates[i].c_str());
        if (node->state == HashNode::kLoaded && node->other == nullptr) node->other = previous;
        previous = node;
    }
}

const UnicodeString* HashTableRef::getString(const char* key) {
    if (key == nullptr) {
        status_ = NLS_PARAM_ERROR;
        return nullptr;
    }
    status_ = NLS_KEY_NOT_FOUND;
    HashNode* node = node_;
    while (node != nullptr && node->state == HashNode::kAlias) node = node->other;
    if (node == nullptr || node->state == HashNode::kNoSuchBundle) return nullptr;
    const UnicodeStringKey hashkey{UnicodeString(key)};
    for (; node != nullptr; node = node->other) {
        if (node->table == nullptr) continue;
        if (void* value = node->table->get(hashkey)) {
            status_ = kResSuccess;
            return static_cast<const UnicodeString*>(value);
        }
    }
    return nullptr;
}

void HashTableRef::Terminate() {
    while (fgRoot != nullptr) {
        HashNode* next = fgRoot->next;
        delete fgRoot;
        fgRoot = next;
    }
}

void HashTableRef::deleteNonExistentNodes() {
    HashNode** link = &fgRoot;
    while (*link != nullptr) {
        HashNode* node = *link;
        if (node->state == HashNode::kNoSuchBundle) {
            *link = node->next;
            delete node;
        } else {
            link = &node->next;
        }
    }
}

char HashTableRef::fileExists(const char* path) {
    return PropertyResourceBundle::fileExists(path);
}
