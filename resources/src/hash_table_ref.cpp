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

HashTableRef::HashTableRef() : fStatus(NLS_PARAM_ERROR), fNode(nullptr) {}

HashTableRef::HashTableRef(const char* bundleName, const char* fullName) : HashTableRef() {
    if (fullName == nullptr || *fullName == '\0') return;
    HashNode* node = searchHashNodeList(fullName);
    if (node == nullptr) node = searchForData(bundleName != nullptr ? bundleName : "", fullName);
    if (node == nullptr) {
        if (fStatus != NLS_INTERNAL_PROGRAM_ERROR) fStatus = NLS_FUNCTION_FAILED;
        return;
    }
    switch (node->fState) {
        case HashNode::kLoaded:
            reference(node);
            fStatus = 1;
            break;
        case HashNode::kAlias:
            reference(node->fOther);
            fStatus = 4;
            break;
        case HashNode::kNoSuchBundle:
            fStatus = NLS_FUNCTION_FAILED;
            break;
        default:
            fStatus = NLS_INTERNAL_PROGRAM_ERROR;
            break;
    }
}

HashTableRef::HashTableRef(const HashTableRef& other) : fStatus(other.fStatus), fNode(nullptr) {
    reference(other.fNode);
}

HashTableRef::~HashTableRef() {
    if (fNode != nullptr && fNode->fRefCount > 0) --fNode->fRefCount;
}

void HashTableRef::reference(HashNode* node) {
    fNode = node;
    if (node != nullptr) ++node->fRefCount;
}

HashNode* HashTableRef::searchHashNodeList(const char* name) {
    for (HashNode* node = fgRoot; node != nullptr; node = node->fNext) {
        if (node->fName != nullptr && std::strcmp(node->fName, name) == 0) return node;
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
            if (node->fState == HashNode::kAlias || node->fState == HashNode::kLoaded) {
                found[i] = true;
            } else if (node->fState != HashNode::kNoSuchBundle) {
                fStatus = NLS_INTERNAL_PROGRAM_ERROR;
                return nullptr;
            }
            continue;
        }
        Hashtable* table = PropertyResourceBundle::searchPathForData(name);
        if (table == nullptr) continue;
        HashNode* node = new (std::nothrow) HashNode(name);
        if (node == nullptr || node->status() != 1) {
            delete node;
            delete table;
            return nullptr;
        }
        delete node->fTable;
        node->fTable = table;
        node->fState = HashNode::kLoaded;
        node->fNext = fgRoot;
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
        if (node == nullptr || node->status() != 1) {
            delete node;
            return;
        }
        node->fState = last != nullptr ? HashNode::kAlias : HashNode::kNoSuchBundle;
        node->fOther = last;
        node->fNext = fgRoot;
        fgRoot = node;
    }
    HashNode* previous = nullptr;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!found[i]) continue;
        HashNode* node = searchHashNodeList(candidates[i].c_str());
        if (node->fState == HashNode::kLoaded && node->fOther == nullptr) node->fOther = previous;
        previous = node;
    }
}

const UnicodeString* HashTableRef::getString(const char* key) {
    if (key == nullptr) {
        fStatus = NLS_PARAM_ERROR;
        return nullptr;
    }
    fStatus = NLS_KEY_NOT_FOUND;
    HashNode* node = fNode;
    while (node != nullptr && node->fState == HashNode::kAlias) node = node->fOther;
    if (node == nullptr || node->fState == HashNode::kNoSuchBundle) return nullptr;
    const UnicodeStringKey hashkey{UnicodeString(key)};
    for (; node != nullptr; node = node->fOther) {
        if (node->fTable == nullptr) continue;
        if (void* value = node->fTable->get(hashkey)) {
            fStatus = 1;
            return static_cast<const UnicodeString*>(value);
        }
    }
    return nullptr;
}

void HashTableRef::Terminate() {
    while (fgRoot != nullptr) {
        HashNode* next = fgRoot->fNext;
        delete fgRoot;
        fgRoot = next;
    }
}

void HashTableRef::deleteNonExistentNodes() {
    HashNode** link = &fgRoot;
    while (*link != nullptr) {
        HashNode* node = *link;
        if (node->fState == HashNode::kNoSuchBundle) {
            *link = node->fNext;
            delete node;
        } else {
            link = &node->fNext;
        }
    }
}

char HashTableRef::fileExists(const char* path) {
    return PropertyResourceBundle::fileExists(path);
}
