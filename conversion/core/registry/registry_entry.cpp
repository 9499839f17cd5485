// Registry entries: fixed 64-byte name fields, filled by copy.
#include "registry_entry.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Entries copy their names, so the caller's strings need not outlive the constructor. Aliases and
// converter pairs use fixed fields; an entry point duplicates its symbol on the heap at any
// length.
void copyName(char (&field)[kNlsNameSize], const char* name) {
    field[0] = '\0';
    if (name == nullptr) return;
    std::size_t n = std::strlen(name);
    if (n >= kNlsNameSize) n = kNlsNameSize - 1;  // callers check nlsNameFits first
    std::memcpy(field, name, n);
    field[n] = '\0';
}

}  // namespace

// Looks at no more than 64 bytes: 63 characters pass with the terminator at index 63, while 64
// fail.
bool nlsNameFits(const char* name) {
    return name != nullptr && std::memchr(name, '\0', kNlsNameSize) != nullptr;
}

TRegistryEntry::~TRegistryEntry() = default;

TAliasEntry::TAliasEntry(const char* alias, const char* canonical) {
    copyName(alias_, alias);
    copyName(canonical_, canonical);
}

TEncodingEntry::TEncodingEntry(const char* source, const char* target, const char* library,
                               const char* factory, const char* detector) {
    copyName(target_, target);
    copyName(source_, source);
    copyName(library_, library);
    copyName(factory_, factory);
    copyName(detector_, detector);
}

TEntryPoint* TEntryPoint::create(void* function, const char* symbol) {
    char* copy = strdup(symbol != nullptr ? symbol : "");
    if (copy == nullptr) return nullptr;
    TEntryPoint* entry = new (std::nothrow) TEntryPoint(function, copy);
    // No entry exists to own the copy, which comes from strdup and so goes back through free.
    if (entry == nullptr) std::free(copy);
    return entry;
}

TEntryPoint::~TEntryPoint() {
    std::free(symbol_);
}
