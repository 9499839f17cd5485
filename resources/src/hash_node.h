// HashNode: one cached bundle of the process, by full name (Messages_de_CH): loaded with its
// table, an alias of a more general bundle, or known to be missing. Nodes live in one list
// headed by HashTableRef::fgRoot until the library is terminated.
#ifndef VQRES_HASH_NODE_H
#define VQRES_HASH_NODE_H

class Hashtable;

// Destroys a UnicodeString value of a bundle table.
void stringDeleter(void* value);
// Exchanges two heap texts through fresh copies: 1, or 0 when one is null or memory ran out.
int swapStrings(char** first, char** second);

class HashNode {
  public:
    enum State { kAlias = 0, kNoSuchBundle = 1, kLoaded = 2 };

    // Status NLS_PARAM_ERROR and nothing else.
    HashNode();
    // An empty table (keys owned, values to stringDeleter) under a copy of the name; status
    // kResSuccess, NLS_PARAM_ERROR for a null or empty name, NLS_MEMORY_ALLOCATION_FAILED when
    // memory ran out.
    explicit HashNode(const char* fullName);
    ~HashNode();
    HashNode(const HashNode&) = delete;
    HashNode& operator=(const HashNode&) = delete;

    long status() const { return status_; }

    Hashtable* table;
    int refCount;
    char* name;
    HashNode* next;
    // kAlias: the node that serves instead; kLoaded: the parent (the next more general bundle
    // found), or null.
    HashNode* other;
    int state;

  private:
    long status_;
};

#endif
