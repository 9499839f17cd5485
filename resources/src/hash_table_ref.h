// HashTableRef: one open bundle's reference into the process-wide bundle cache, and the search
// that fills the cache: the candidate names from the most specific to the base name, each
// loaded from the search path once, then linked as aliases and parents.
#ifndef VQRES_HASH_TABLE_REF_H
#define VQRES_HASH_TABLE_REF_H

#include <string>
#include <vector>

class HashNode;
class UnicodeString;

class HashTableRef {
  public:
    // Status NLS_PARAM_ERROR, no node.
    HashTableRef();
    // The bundle `bundleName` under its full name (bundle name and locale id): status
    // kResSuccess for the bundle itself, kResFallback for a more general one that serves
    // instead, NLS_FUNCTION_FAILED when none exists, NLS_PARAM_ERROR for an empty full name,
    // NLS_INTERNAL_PROGRAM_ERROR for a cached node in an unknown state.
    HashTableRef(const char* bundleName, const char* fullName);
    // Shares the other's node (one more reference) and takes its status.
    HashTableRef(const HashTableRef& other);
    HashTableRef& operator=(const HashTableRef&) = delete;
    ~HashTableRef();

    long status() const { return status_; }
    // The most specific value of the key along the chain (owned by the cache), or null; status
    // kResSuccess, NLS_KEY_NOT_FOUND, or NLS_PARAM_ERROR for a null key.
    const UnicodeString* getString(const char* key);

    // Destroys every node and empties the cache.
    static void Terminate();
    // Unlinks and destroys the nodes of bundles that were not found, so that they are searched
    // again (after the search path grew). Aliases stay.
    static void deleteNonExistentNodes();
    // 1 when the file opens for reading. Unused by the library.
    static char fileExists(const char* path);

    static HashNode* fgRoot;

  private:
    HashNode* searchForData(const char* bundleName, const char* fullName);
    void resolveNames(const std::vector<std::string>& candidates, const std::vector<bool>& found);
    static HashNode* searchHashNodeList(const char* name);
    void reference(HashNode* node);

    long status_;
    HashNode* node_;
};

#endif
