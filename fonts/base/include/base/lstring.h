// lstring: a length-counted byte string that may hold any bytes (NULs included), shared between
// copies like string.
#ifndef TESSMER_BASE_LSTRING_H
#define TESSMER_BASE_LSTRING_H

#include <atomic>

#include "base/object.h"
#include "base/string.h"

namespace tessmer {

struct LStringRep {
    std::atomic<unsigned> count;
    unsigned length;
    unsigned char* data;  // exactly length bytes, no terminator; null when the length is 0
};

class lstring {
  public:
    struct rangecheck {
        unsigned index;
    };

    lstring();
    lstring(const lstring& s);
    explicit lstring(const string& s);
    // NOLINTNEXTLINE(google-explicit-constructor): made from C texts implicitly
    lstring(const char* s, unsigned pos = 0, unsigned n = kRest);
    // Exactly n bytes of p, whatever they are.
    lstring(unsigned n, const char* p);
    virtual ~lstring();

    lstring& operator=(const lstring& s) { return assign(s); }
    lstring& assign(const lstring& s, unsigned pos = 0, unsigned n = kRest);
    lstring& assign(const char* s, unsigned pos = 0, unsigned n = kRest);
    lstring& assign(unsigned n, const unsigned char* p);

    // Three-way comparison of this whole text with the range of s: the first differing byte
    // decides by its signed difference; on a common prefix the longer side is greater.
    int compare(const lstring& s, unsigned pos = 0, unsigned n = kRest) const;

    unsigned char& operator[](unsigned i);
    unsigned char operator[](unsigned i) const;
    unsigned length() const { return rep_->length; }
    const unsigned char* data() const { return rep_->data; }
    // The bytes as a string, each NUL turned into 0x02.
    string getstring() const;
    // Whether the bytes are exactly those of the C text s.
    bool equals(const char* s) const;

    // The process-wide empty representation.
    static LStringRep* emptyRep();

  private:
    void install(LStringRep* rep);
    LStringRep* rep_;
};

}  // namespace tessmer

#endif
