// scanner: token patterns tried in order at the current position of a text.
#include "base/scanner.h"

#include <cctype>
#include <cstring>

namespace tessmer {
namespace {

// Splits a private copy of a text into numbered tokens. assign copies the text, converts its case
// and rewinds; token then skips ignored bytes and tries the patterns in the order addtoken
// received them. token, skippast and skipto advance position_, while search leaves it alone, and
// all four look for matches through match.
std::unique_ptr<char[]> copyText(const char* s) {
    if (s == nullptr) return nullptr;
    size_t n = std::strlen(s);
    if (n >= kRest) throw string::rangecheck{};
    auto copy = std::make_unique<char[]>(n + 1);
    std::memcpy(copy.get(), s, n + 1);
    return copy;
}

}  // namespace

scanner::scanner(unsigned short flags) : flags_(flags) {
    patterns_.reserve(10);
}

unsigned scanner::addtoken(const Regexp& r) {
    patterns_.push_back(r);
    // Numbers start at 1, so the size after the push is the new pattern's number.
    return static_cast<unsigned>(patterns_.size());
}

void scanner::setignore(const char* set) {
    ignore_ = copyText(set);
}

void scanner::assign(const char* text) {
    text_ = copyText(text);
    position_ = 0;
    length_ = text_ ? static_cast<unsigned>(std::strlen(text_.get())) : 0;
    if (!text_) return;
    for (unsigned i = 0; i < length_; ++i) {
        auto c = static_cast<unsigned char>(text_[i]);
        if (flags_ & kToUpper) c = static_cast<unsigned char>(std::toupper(c));
        // With both flags set the text ends up in lower case, because this step runs second.
        if (flags_ & kToLower) c = static_cast<unsigned char>(std::tolower(c));
        text_[i] = static_cast<char>(c);
    }
}

void scanner::skipignore() {
    if (!(flags_ & kSkipIgnored) || !ignore_ || !text_) return;
    while (position_ < length_ && std::strchr(ignore_.get(), text_[position_]) != nullptr)
        ++position_;
}

bool scanner::match(unsigned n, unsigned& start, unsigned& len) const {
    // Pattern numbers are 1-based, so 0 is refused before n - 1 could wrap.
    if (n < 1 || n > patterns_.size() || !text_ || position_ >= length_) return false;
    return patterns_[n - 1].find(text_.get() + position_, start, len);
}

int scanner::token(string& out) {
    skipignore();
    // Without a text (after reset) the scanner is at its end.
    if (!text_ || position_ >= length_) return kEndOfText;
    out = "";
    for (unsigned n = 1; n <= patterns_.size(); ++n) {
        unsigned start = 0;
        unsigned len = 0;
        // A match further on does not count as a token here. The first pattern matching at the
        // position wins, even if a later one would match more.
        if (!match(n, start, len) || start != 0) continue;
        out = string(text_.get(), position_, len);
        position_ += len;
        return static_cast<int>(n);
    }
    return kNoMatch;
}

bool scanner::skippast(unsigned n) {
    unsigned start = 0;
    unsigned len = 0;
    if (!match(n, start, len)) return false;
    // On "xx12y" from position 0, a pattern for digits has start 2 and len 2, so this moves to 4,
    // while skipto would stop at 2.
    position_ += start + len;
    return true;
}

bool scanner::skipto(unsigned n) {
    unsigned start = 0;
    unsigned len = 0;
    if (!match(n, start, len)) return false;
    position_ += start;
    return true;
}

int scanner::search(unsigned n) {
    unsigned start = 0;
    unsigned len = 0;
    if (!match(n, start, len)) return -1;
    return static_cast<int>(position_ + start);
}

void scanner::reset() {
    patterns_.clear();
    patterns_.shrink_to_fit();
    patterns_.reserve(10);
    text_.reset();
    ignore_.reset();
    flags_ = 0;
}

}  // namespace tessmer
