// Regexp over POSIX basic regular expressions. Each expression owns its compiled form, and a match
// reports through its own regmatch_t, so expressions may be used on several threads at once.
#include "base/regexp.h"

#include <cstring>
#include <string>

namespace tessmer {

// Compiles basic regular expressions with regcomp and finds the leftmost match in a C text. The
// source pattern is kept beside the regex_t because copying an expression means compiling that
// pattern again. Both assign methods build the new form first and destroy the old one after, and
// destroy pairs regfree with delete.
struct Regexp::Compiled {
    regex_t re;
    std::string pattern;
};

Regexp::regexperror::regexperror(int code, const char* pattern) : code_(code) {
    if (code != kInvalid) {
        message_ = "no error";
        return;
    }
    message_ = "invalid regular expression: '";
    message_.append(pattern);
    message_.append("'");
}

Regexp::Compiled* Regexp::compile(const char* p) {
    // A null pattern yields a null compiled form; find then reports no match, and copies stay
    // null.
    if (p == nullptr) return nullptr;
    auto compiled = std::make_unique<Compiled>();
    compiled->pattern = p;
    // On failure the unique_ptr frees the struct, and regfree is not called because regcomp left
    // nothing to free.
    if (regcomp(&compiled->re, p, 0) != 0) throw regexperror(regexperror::kInvalid, p);
    return compiled.release();
}

Regexp::Regexp(const char* p) : compiled_(compile(p)) {}

Regexp::Regexp(const Regexp& r)
    : compiled_(r.compiled_ == nullptr ? nullptr : compile(r.compiled_->pattern.c_str())) {}

Regexp& Regexp::assign(const Regexp& r) {
    if (&r == this) return *this;
    // If compile throws here, compiled_ still holds the old expression.
    Compiled* next = r.compiled_ == nullptr ? nullptr : compile(r.compiled_->pattern.c_str());
    destroy(compiled_);
    compiled_ = next;
    return *this;
}

Regexp& Regexp::assign(const char* p) {
    Compiled* next = compile(p);
    destroy(compiled_);
    compiled_ = next;
    return *this;
}

void Regexp::destroy(Compiled* compiled) {
    if (compiled == nullptr) return;
    regfree(&compiled->re);
    delete compiled;
}

Regexp::~Regexp() {
    destroy(compiled_);
}

bool Regexp::find(const char* s, unsigned& start, unsigned& len) const {
    if (s == nullptr || *s == '\0' || compiled_ == nullptr) return false;
    regmatch_t match[1];
    if (regexec(&compiled_->re, s, 1, match, 0) != 0) return false;
    // Offsets count from s: "b*c" in "abbcd" gives rm_so 1 and rm_eo 4, so start 1 and len 3.
    start = static_cast<unsigned>(match[0].rm_so);
    len = static_cast<unsigned>(match[0].rm_eo - match[0].rm_so);
    return true;
}

}  // namespace tessmer
