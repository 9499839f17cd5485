// HashNode and the helpers of the bundle cache's values.
#include "hash_node.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "hashtable.h"
#include "nls_resource.h"
#include "unicode_string.h"

void stringDeleter(void* value) {
    delete static_cast<UnicodeString*>(value);
}

int swapStrings(char** first, char** second) {
    if (first == nullptr || second == nullptr || *first == nullptr || *second == nullptr) return 0;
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
    : fStatus(NLS_PARAM_ERROR),
      fTable(nullptr),
      fRefCount(0),
      fName(nullptr),
      fNext(nullptr),
      fOther(nullptr),
      fState(kNoSuchBundle) {}

HashNode::HashNode(const char* name) : HashNode() {
    if (name == nullptr || *name == '\0') return;
    fName = strdup(name);
    fTable = new (std::nothrow) Hashtable(true, stringDeleter);
    fStatus = fName != nullptr && fTable != nullptr ? 1 : NLS_MEMORY_ALLOCATION_FAILED;
}

HashNode::~HashNode() {
    std::free(fName);
    delete fTable;
}
