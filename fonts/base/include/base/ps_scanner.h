// PSScanner: cuts a file in PostScript syntax into tokens (numbers, strings, names, brackets,
// braces and slashes) with line numbers for its errors. It scans only; nothing is executed.
#ifndef TESSMER_BASE_PS_SCANNER_H
#define TESSMER_BASE_PS_SCANNER_H

#include <memory>

#include "base/file.h"
#include "base/filename.h"
#include "base/lstring.h"
#include "base/string.h"

namespace tessmer {

class PSScanner {
  public:
    // Token kinds, the results of getToken.
    enum : int {
        kTokEnd = 1,          // end of input
        kTokInteger = 2,      // integer value and text
        kTokReal = 3,         // real value and text
        kTokString = 4,       // text = the string's bytes (literal or hexadecimal)
        kTokName = 5,         // text; also "[", "]", "<<" and ">>"
        kTokOpenBrace = 6,    // "{"
        kTokCloseBrace = 7,   // "}"
        kTokSlash = 8,        // "/": the name follows as the next token
        kTokDoubleSlash = 9,  // "//": the name follows as the next token
    };

    static constexpr unsigned kReadBufferSize = 4096;
    static constexpr unsigned kMaxTokenLength = 65535;
    // Error messages quote at most this many bytes of a string or token.
    static constexpr unsigned kQuotedLength = 128;

    // A token's fields; the kind says which are valid, the others keep what they held.
    struct psToken {
        int integer = 0;
        double real = 0;
        lstring text;
    };

    class scanerror {
      public:
        enum : int {
            kInternal = 0,        // the number scanner ended in its initial state
            kFileerr = 1,         // (nothing raises it)
            kMemory = 2,          // a scanner buffer could not be made
            kNotimplemented = 3,  // an ASCII85 string
            kNosource = 4,        // no file to read
            kSyntax = 5,
            kLimit = 6,  // a token too long, or a number out of range
        };
        scanerror(int code, const string& message, int line)
            : code_(code), message_(message), line_(line) {}
        int code() const { return code_; }
        const string& message() const { return message_; }
        // -1 when the error is not tied to a line.
        int line() const { return line_; }
        // A 15-character text for the code.
        const char* codestr() const;

      private:
        int code_;
        string message_;
        int line_;
    };

    PSScanner();
    explicit PSScanner(const filename& n);
    PSScanner(const PSScanner&) = delete;
    PSScanner& operator=(const PSScanner&) = delete;
    ~PSScanner();

    // Opens n read-only and reads it from the start, on line 1.
    void assign(const filename& n);
    PSScanner& close();
    filename curfile() const;

    int getToken(psToken& t);
    // Reads tokens until a name equal to name (true) or the end of input (false).
    bool skipUntilName(const char* name);
    // Reads tokens until a "/" (true) or the end of input (false); "//" does not count.
    bool skipUntilSlash();

    // The next character's class; with consume the character is taken.
    uint16_t NextCharPrim(unsigned char& c, bool consume);
    // Takes one character, counting line ends; CR LF is one line end delivered as LF.
    uint16_t NextChar(unsigned char& c);

    int line() const { return line_; }

  private:
    void store(unsigned char c);
    [[noreturn]] void fail(int code, const string& message) const;
    [[noreturn]] void failQuoting(int code) const;
    int literalString(psToken& t);
    int hexString(psToken& t);
    struct NumberScan;
    int nameOrNumber(psToken& t, unsigned char first);
    int numberToken(psToken& t, NumberScan& scan);

    std::unique_ptr<file> source_;
    std::unique_ptr<filename> name_;
    int line_ = 1;
    std::unique_ptr<unsigned char[]> read_;
    unsigned readPos_ = 0;
    unsigned readLen_ = 0;
    std::unique_ptr<unsigned char[]> token_;
    unsigned tokenLen_ = 0;
    bool atEnd_ = false;
};

}  // namespace tessmer

#endif
