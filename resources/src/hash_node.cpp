// HashNode and the helpers of the bundle cache's values.
#include "hash_node.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "hashtable.h"
#include "nls_resource.h"
#include "res_status.h"
#include "unicode_string.h"

// Creates and destroys cache nodes, each owning a strdup'ed name and a table, and exchanges two
// heap texts.
void stringDeleter(void* value) {
    delete static_cast<UnicodeString*>(value);
}

int swapStrings(char** first, char** second) {
    if (first == nullptr || second == nullptr || *first == nullptr || *second == nullptr) return 0;
    // Both copies exist before either original is freed, so when memory runs out the two texts
    // stay as they were.
    char* a = strdup(*second);
    char* b = strdup(*first);
    if (a == nullptr || b == nullptr) {
        std::free(a);
        std::free(b);
        return 0;
    }
    std::free(*first);
    std::free(*second);
    *first = a;
    *second = b;
    return 1;
}

HashNode::HashNode()
    : table(nullptr),
      refCount(0),
      name(nullptr),
      next(nullptr),
      other(nullptr),
      state(kNoSuchBundle),
      status_(NLS_PARAM_ERROR) {}

HashNode::HashNode(const char* fullName) : HashNode() {
    if (fullName == nullptr || *fullName == '\0') return;
    name = strdup(fullName);
    table = new (std::nothrow) Hashtable(true, stringDeleter);
    status_ = name != nullptr && table != nullptr ? kResSuccess : NLS_MEMORY_ALLOCATION_FAILED;
}

HashNode::~HashNode() {
    // Only name and table belong to the node; next and other point to nodes with their own place
    // in the cache list.
    std::free(name);
    delete table;
}
