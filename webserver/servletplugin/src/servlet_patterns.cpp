// The URI pattern list: compiled once when the engine registers a pattern, read by every
// translation without a lock.
#include "servlet_patterns.h"

#include "vqapi.h"

// Frees the compiled expressions and the pattern copies of the filled entries. An entity the
// caller supplied is left alone, because the list owns an entity only when it is a text copy.
ServletPatterns::~ServletPatterns() {
    const int n = count_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        regfree(&entries_[i].expression);
        INTsystem_free(entries_[i].text);
        if (entries_[i].entityIsText) INTsystem_free(entries_[i].entity);
    }
}

int ServletPatterns::add(const char* pattern, void* entity) {
    if (pattern == nullptr) return 0;
    std::lock_guard<std::mutex> hold(addLock_);
    // A relaxed load is enough here: only this method changes the count, and it holds the lock.
    const int n = count_.load(std::memory_order_relaxed);
    if (n >= kCapacity) return 0;
    Entry& e = entries_[n];
    const char* expression = *pattern == '@' ? pattern + 1 : pattern;
    // Flags of 0 select basic syntax, so '+' and '(' are ordinary characters. A failed compile
    // leaves the count unchanged and the next call reuses this slot.
    if (regcomp(&e.expression, expression, 0) != 0) return 0;
    e.text = INTsystem_strdup(pattern);
    e.entityIsText = entity == nullptr;
    e.entity = entity != nullptr ? entity : INTsystem_strdup(pattern);
    count_.store(n + 1, std::memory_order_release);
    return 1;
}

int ServletPatterns::find(const char* uri, void** entity) const {
    if (uri == nullptr) return -1;
    const int n = count_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        regmatch_t match;
        if (regexec(&entries_[i].expression, uri, 1, &match, 0) != 0) continue;
        // An empty match would claim every URI.
        if (match.rm_so != 0 || match.rm_eo <= 0) continue;
        const char end = uri[match.rm_eo];
        // The pattern "/app" gives 4 for "/app/x" and 0 for "/app", while "/apple" is passed over
        // because 'l' follows the match.
        if (end != '\0' && end != '/') continue;
        if (entity != nullptr) *entity = entries_[i].entity;
        return end == '\0' ? 0 : static_cast<int>(match.rm_eo);
    }
    return -1;
}

int ServletPatterns::isText(const void* entity) const {
    const int n = count_.load(std::memory_order_acquire);
    // Pointers are compared, not text: an equal string at another address gives 0.
    for (int i = 0; i < n; ++i)
        if (entries_[i].entityIsText && entries_[i].entity == entity) return 1;
    return 0;
}
