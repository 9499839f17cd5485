// The list of URI patterns (POSIX basic regular expressions) the servlet engine claims requests by.
#ifndef VQ_SERVLET_PATTERNS_H
#define VQ_SERVLET_PATTERNS_H

#include <regex.h>

#include <atomic>
#include <mutex>

class ServletPatterns {
  public:
    static constexpr int kCapacity = 32;

    ServletPatterns() = default;
    ~ServletPatterns();
    ServletPatterns(const ServletPatterns&) = delete;
    ServletPatterns& operator=(const ServletPatterns&) = delete;

    // 1 when added; 0 when the list is full, the pattern is null or does not compile. A leading
    // '@' is not part of the expression. A null entity stores a copy of the pattern instead.
    int add(const char* pattern, void* entity);
    // -1 when no pattern matches; 0 when a pattern matches the whole URI; otherwise the length of
    // the matched prefix, which ends just before a '/'. The first such pattern's entity goes to
    // *entity when asked. A match must start at the URI's first character and is never empty.
    int find(const char* uri, void** entity) const;

    // 1 when entity is the text copy kept for a pattern added without an entity.
    int isText(const void* entity) const;

  private:
    struct Entry {
        regex_t expression;
        void* entity;
        char* text;
        bool entityIsText;
    };

    Entry entries_[kCapacity];
    // Published with a release store once the entry below it is complete, so translations read it
    // without a lock while the engine adds patterns.
    std::atomic<int> count_{0};
    std::mutex addLock_;  // two registrations never fill the same entry
};

#endif
