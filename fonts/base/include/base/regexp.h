// Regexp: a compiled basic regular expression (POSIX regcomp) that reports where its first match
// starts and how long it is. The pattern text is kept so that a copy compiles the same pattern.
#ifndef TESSMER_BASE_REGEXP_H
#define TESSMER_BASE_REGEXP_H

#include <regex.h>

#include <memory>

#include "base/string.h"

namespace tessmer {

class Regexp {
  public:
    class regexperror {
      public:
        enum : int { kInvalid = 1 };
        // Code 1 quotes the pattern: "invalid regular expression: '<pattern>'".
        regexperror(int code, const char* pattern);
        int code() const { return code_; }
        const char* message() const { return message_.c_str(); }

      private:
        int code_;
        string message_;
    };

    Regexp() = default;
    // A null pattern gives an empty expression, which matches nothing.
    explicit Regexp(const char* p);
    Regexp(const Regexp& r);
    Regexp& operator=(const Regexp& r) { return assign(r); }
    Regexp& assign(const Regexp& r);
    Regexp& assign(const char* p);
    ~Regexp();

    bool empty() const { return compiled_ == nullptr; }
    // The first match in s: its offset and length. False for a null or empty s, an empty
    // expression, or no match.
    bool find(const char* s, unsigned& start, unsigned& len) const;

  private:
    struct Compiled;
    static Compiled* compile(const char* p);
    static void destroy(Compiled* compiled);

    Compiled* compiled_ = nullptr;
};

}  // namespace tessmer

#endif
