// LdifEntry: reads a product's LDIF file one record at a time into a name/value store, every
// attribute a list of its values.
#ifndef VQ_LDIF_ENTRY_H
#define VQ_LDIF_ENTRY_H

#include <cstdio>

#include "setupkit/nv_pair.h"
#include "setupkit/setup_bool.h"

class LdifEntry : public NVPair {
  public:
    LdifEntry();
    explicit LdifEntry(const char* path);
    ~LdifEntry();
    LdifEntry(const LdifEntry&) = delete;
    LdifEntry& operator=(const LdifEntry&) = delete;

    // Opens `path` and reads its first record; -1 when there is no path or it cannot be opened.
    int read(const char* path);
    // Reads the next record into the store; 0 when one was read, -1 at the end or without a file.
    int nextEntry();
    // Whether the file is open.
    Bool isOpen() const { return file != nullptr; }
    // Why the record just read cannot be loaded (a value given by URL, or base64 that does not
    // decode), or null when it can.
    const char* refusal() const { return refused_.data(); }

    static Bool isBlank(const char* line);
    static void stripBlank(char* text, Bool both);

  private:
    void addPending(const char* name, const char* value, bool base64);

    // NOLINTBEGIN(readability-identifier-naming): the design names the reader's stream file
    FILE* file;
    // NOLINTEND(readability-identifier-naming)
    VqString refused_;
};

#endif
