// scanner: a general tokenizer that cuts a text into tokens described by a list of Regexp
// patterns, numbered from 1 in the order they were added.
#ifndef TESSMER_BASE_SCANNER_H
#define TESSMER_BASE_SCANNER_H

#include <memory>
#include <vector>

#include "base/regexp.h"
#include "base/string.h"

namespace tessmer {

class scanner {
  public:
    // Flags.
    enum : unsigned short {
        kSkipIgnored = 0x1,  // skip characters of the ignore set before each token
        kToUpper = 0x2,      // convert the assigned text to upper case
        kToLower = 0x4,      // convert the assigned text to lower case
    };
    // token() results besides a pattern number.
    enum : int { kEndOfText = 0, kNoMatch = -1 };

    explicit scanner(unsigned short flags = 0);
    scanner(const scanner&) = delete;
    scanner& operator=(const scanner&) = delete;

    // Adds a copy of r; returns its token number.
    unsigned addtoken(const Regexp& r);
    // A copy of set, or none for null.
    void setignore(const char* set);
    // A copy of text (null: no text), read from its start.
    void assign(const char* text);

    // The number of the first pattern whose match begins exactly at the position, with the
    // matched text in out; kEndOfText at the end (out unchanged), kNoMatch when no pattern matches
    // there (out empty, position unchanged).
    int token(string& out);
    // Moves behind (skippast) or to the start of (skipto) the next match of pattern n.
    bool skippast(unsigned n);
    bool skipto(unsigned n);
    // The absolute position of pattern n's next match, or -1.
    int search(unsigned n);
    void skipignore();
    // Drops the patterns, the text and the ignore set and clears the flags.
    void reset();

    unsigned position() const { return position_; }

  private:
    // The next match of pattern n from the position: its offset from the position and length.
    bool match(unsigned n, unsigned& start, unsigned& len) const;

    std::unique_ptr<char[]> text_;
    std::unique_ptr<char[]> ignore_;
    unsigned position_ = 0;
    unsigned length_ = 0;
    unsigned short flags_;
    std::vector<Regexp> patterns_;
};

}  // namespace tessmer

#endif
