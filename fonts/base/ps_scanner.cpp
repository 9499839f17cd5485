// PSScanner: the character reader, the token dispatcher, strings, and the state machine that tells
// numbers from names. Deliberately unlike a PostScript interpreter in a few points the CMap and
// header readers rely on: "-.5", "1E" and a lone "." are names, radix numbers wrap to 32 bits, an
// integer beyond 32 bits becomes a real, and an odd final hexadecimal digit is dropped.
#include "base/ps_scanner.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "ps_charclass.h"
#include "vqcommon/vq_assert.h"

namespace tessmer {
namespace {

// The non-throwing new lets a failed allocation surface as a scanerror, with -1 for the line,
// instead of std::bad_alloc.
std::unique_ptr<unsigned char[]> allocate(unsigned size) {
    auto* p = new (std::nothrow) unsigned char[size];
    if (p == nullptr)
        throw PSScanner::scanerror(PSScanner::scanerror::kMemory, string("Insufficient memory"),
                                   -1);
    return std::unique_ptr<unsigned char[]>(p);
}

// Expects a hexadecimal digit; hexString checks the class of c before calling.
unsigned hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The value of c as a digit of the radix, or -1.
int radixDigit(unsigned char c, unsigned radix) {
    // Letters count on past F up to Z as 35, which serves the largest radix accepted, 36.
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'z')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        d = c - 'A' + 10;
    return d >= 0 && static_cast<unsigned>(d) < radix ? d : -1;
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

const char* PSScanner::scanerror::codestr() const {
    static const char* const kTexts[] = {"internal error ", "file error     ", "memory error   ",
                                         "not implemented", "***************", "PS syntaxerror ",
                                         "PS limitcheck  "};
    if (code_ < 0 || code_ > kLimit || code_ == kNosource) return "***************";
    return kTexts[code_];
}

PSScanner::PSScanner() : read_(allocate(kReadBufferSize)), token_(allocate(kMaxTokenLength)) {}

PSScanner::PSScanner(const filename& n) : PSScanner() {
    assign(n);
}

PSScanner::~PSScanner() = default;

void PSScanner::assign(const filename& n) {
    // The old source goes first, so when opening the new file throws, the scanner is left closed
    // and later reads raise kNosource.
    close();
    auto source = std::make_unique<file>(n, file::readonly);
    name_ = std::make_unique<filename>(n);
    source_ = std::move(source);
    // The buffer positions and the end flag belong to the previous file and must be reset with it,
    // or its leftover bytes would be scanned as part of the new one.
    line_ = 1;
    readPos_ = 0;
    readLen_ = 0;
    atEnd_ = false;
}

PSScanner& PSScanner::close() {
    source_.reset();
    name_.reset();
    return *this;
}

filename PSScanner::curfile() const {
    if (!name_) fail(scanerror::kNosource, string("Source file is not open"));
    return *name_;
}

void PSScanner::fail(int code, const string& message) const {
    // These two errors have no place in the text, so they carry -1 instead of the current line.
    int line = code == scanerror::kNosource || code == scanerror::kMemory ? -1 : line_;
    throw scanerror(code, message, line);
}

// Raises the error with the start of the token gathered so far, cut to kQuotedLength bytes.
void PSScanner::failQuoting(int code) const {
    unsigned n = tokenLen_ < kQuotedLength ? tokenLen_ : kQuotedLength;
    fail(code, string(n, token_.get()));
}

void PSScanner::store(unsigned char c) {
    // Checked before writing: a token may fill the buffer exactly, and the next byte raises a
    // limitcheck.
    if (tokenLen_ >= kMaxTokenLength) failQuoting(scanerror::kLimit);
    token_[tokenLen_++] = c;
}

// Gives the class word of the next byte and the byte itself in c; with consume false the byte
// stays for the next call. At the end c is 0 and the class is kEndOfInput. Callers must test kEnd
// to tell this from a real NUL byte, which is white space.
uint16_t PSScanner::NextCharPrim(unsigned char& c, bool consume) {
    c = 0;
    if (!source_) fail(scanerror::kNosource, string("Source file is not open"));
    // Once the end is seen the file is not read again until assign clears the flag.
    if (atEnd_) return psclass::kEndOfInput;
    // Refilling happens on a peek too, so looking one byte ahead works across a buffer boundary.
    if (readPos_ == readLen_) {
        readLen_ = source_->blockread(read_.get(), kReadBufferSize);
        readPos_ = 0;
        if (readLen_ == 0) {
            atEnd_ = true;
            return psclass::kEndOfInput;
        }
    }
    VQ_ASSERT(readPos_ < readLen_ && readLen_ <= kReadBufferSize);
    c = read_[readPos_];
    if (consume) ++readPos_;
    return ps_charclass[c];
}

// Adds line counting to NextCharPrim, so a line end has to be consumed here to be counted. CR LF
// counts as one line and arrives as a single LF; a lone CR stays a CR.
uint16_t PSScanner::NextChar(unsigned char& c) {
    uint16_t cls = NextCharPrim(c, true);
    if (!(cls & psclass::kLineend)) return cls;
    ++line_;
    if (c == '\r') {
        unsigned char next;
        if (!(NextCharPrim(next, false) & psclass::kEnd) && next == '\n') {
            NextCharPrim(next, true);
            c = '\n';
            return ps_charclass[c];
        }
    }
    return cls;
}

// Only the field of t that fits the returned kind is set; for the end, braces and slashes t keeps
// what it held. A slash is a token of its own, so "/Foo" comes as kTokSlash and then kTokName with
// "Foo".
int PSScanner::getToken(psToken& t) {
    for (;;) {
        unsigned char c;
        uint16_t cls = NextChar(c);
        if (cls & psclass::kEnd) return kTokEnd;
        if (cls & psclass::kWhite) continue;
        unsigned char next;
        switch (c) {
            case '%':
                // The comment's line end is consumed as well, through NextChar, which keeps line_
                // right.
                do cls = NextChar(c);
                while (!(cls & (psclass::kEnd | psclass::kLineend)));
                continue;
            case '(':
                return literalString(t);
            case ')':
                // fail always throws, so control does not run on into the next case.
                fail(scanerror::kSyntax, string(")"));
            case '<':
                // Only a peek, because an ordinary byte here is the first one of the hexadecimal
                // string and hexString must still read it.
                cls = NextCharPrim(next, false);
                if (!(cls & psclass::kEnd) && next == '<') {
                    NextCharPrim(next, true);
                    t.text.assign("<<");
                    return kTokName;
                }
                if (!(cls & psclass::kEnd) && next == '~') {
                    NextCharPrim(next, true);
                    fail(scanerror::kNotimplemented, string("ASCII85 Decoder is not implemented"));
                }
                return hexString(t);
            case '>':
                // The ">" that closes a hexadecimal string is consumed by hexString, so one met
                // here has to be the first half of ">>".
                cls = NextChar(next);
                if ((cls & psclass::kEnd) || next != '>') fail(scanerror::kSyntax, string(">"));
                t.text.assign(">>");
                return kTokName;
            case '[':
            case ']':
                t.text.assign(1, &c);
                return kTokName;
            case '{':
                return kTokOpenBrace;
            case '}':
                return kTokCloseBrace;
            case '/':
                cls = NextCharPrim(next, false);
                if (!(cls & psclass::kEnd) && next == '/') {
                    NextCharPrim(next, true);
                    return kTokDoubleSlash;
                }
                return kTokSlash;
            default:
                return nameOrNumber(t, c);
        }
    }
}

// Entered after the opening parenthesis. Balanced inner parentheses belong to the text and need no
// escape: "(a(b)c)" gives "a(b)c", with depth going 1, 2, 1, 0.
int PSScanner::literalString(psToken& t) {
    tokenLen_ = 0;
    unsigned depth = 1;
    for (;;) {
        unsigned char c;
        uint16_t cls = NextChar(c);
        if (cls & psclass::kEnd) failQuoting(scanerror::kSyntax);
        if (c == '(') {
            ++depth;
            store(c);
        } else if (c == ')') {
            if (--depth == 0) break;
            store(c);
        } else if (c == '\\') {
            // NextChar rather than NextCharPrim, so that an escaped CR LF is one counted line end
            // and disappears whole.
            cls = NextChar(c);
            if (cls & psclass::kEnd) failQuoting(scanerror::kSyntax);
            switch (c) {
                case 'b':
                    store('\b');
                    break;
                case 'f':
                    store('\f');
                    break;
                case 'n':
                    store('\n');
                    break;
                case 'r':
                    store('\r');
                    break;
                case 't':
                    store('\t');
                    break;
                case '\n':
                case '\r':
                    break;  // an escaped line end continues the string on the next line
                default:
                    if (cls & psclass::kOctal) {
                        unsigned value = c - '0';
                        // Up to two more octal digits are taken, each only after a peek, so the
                        // byte that ends the escape is left in place. "\1012" gives 1, 8, then 65,
                        // stored as "A", and the "2" follows as ordinary text.
                        for (int i = 0; i < 2; ++i) {
                            unsigned char d;
                            uint16_t dcls = NextCharPrim(d, false);
                            if ((dcls & psclass::kEnd) || !(dcls & psclass::kOctal)) break;
                            NextCharPrim(d, true);
                            value = value * 8 + (d - '0');
                        }
                        // Three digits can reach 511, of which the low eight bits are kept: "\777"
                        // stores 255.
                        store(static_cast<unsigned char>(value & 0xFF));
                    } else {
                        store(c);  // ( ) \ and every other character stand for themselves
                    }
            }
        } else if (c == '\r') {
            store('\n');  // a lone CR; CR LF already arrives as one LF
        } else {
            store(c);
        }
    }
    t.text.assign(tokenLen_, token_.get());
    return kTokString;
}

// Entered after "<". Digits pair up across white space, high half first: "<4A 6>" stores 4 * 16 +
// 10 = 74, and the 6 only waits in value.
int PSScanner::hexString(psToken& t) {
    tokenLen_ = 0;
    bool high = true;
    unsigned value = 0;
    for (;;) {
        unsigned char c;
        uint16_t cls = NextChar(c);
        if (cls & psclass::kEnd) failQuoting(scanerror::kSyntax);
        if (cls & psclass::kWhite) continue;
        if (c == '>') break;
        // Quotes the offending byte alone, unlike the end-of-input error above, which quotes the
        // bytes decoded so far.
        if (!(cls & psclass::kHex)) fail(scanerror::kSyntax, string(1u, &c));
        if (high) {
            value = hexValue(c) << 4;
        } else {
            store(static_cast<unsigned char>(value | hexValue(c)));
        }
        high = !high;
    }
    // An unpaired final digit is dropped, not padded.
    t.text.assign(tokenLen_, token_.get());
    return kTokString;
}

// The state machine that tells numbers from names, and what it has gathered so far.
struct PSScanner::NumberScan {
    // kName is final: no later character leads out of it. A token that ends in kSign,
    // kExponentMark or kExponentSign is a name as well, as "+" and "1E+" are.
    enum State {
        kStart,
        kSign,
        kInteger,
        kFraction,
        kRadixDigits,
        kExponentMark,
        kExponentSign,
        kExponent,
        kName
    };
    State state = kStart;
    bool negative = false;
    // The magnitude only; the sign stays in negative until numberToken applies it.
    uint32_t value = 0;
    bool overflow = false;
    // Holds the digits as if there were no decimal point; fracDigits tells how many divisions by
    // ten are still due.
    double real = 0;
    unsigned intDigits = 0;
    unsigned fracDigits = 0;
    uint32_t radix = 0;
    // Quotient and remainder of 0xFFFFFFFF by the radix, against which takeRadixChar tests for
    // overflow before it multiplies.
    uint32_t radixQuot = 0;
    uint32_t radixRem = 0;
    uint32_t radixValue = 0;
    unsigned radixCount = 0;
    bool expNegative = false;
    uint32_t exp = 0;

    // Takes the next character of the token; false when a radix number or an exponent goes
    // beyond its range.
    bool step(unsigned char c);

  private:
    void takeFirstDigit(unsigned char c);
    void takeIntegerChar(unsigned char c);
    void takeFractionChar(unsigned char c);
    bool takeRadixChar(unsigned char c);
    void takeExponentFirst(unsigned char c);
    bool takeExponentChar(unsigned char c);
};

bool PSScanner::NumberScan::step(unsigned char c) {
    switch (state) {
        case kStart:
            if (c == '+' || c == '-') {
                negative = c == '-';
                state = kSign;
            } else if (c == '.') {
                // No digit is counted yet, which is how numberToken recognizes a lone "." as a
                // name.
                state = kFraction;
            } else {
                takeFirstDigit(c);
            }
            return true;
        case kSign:
            // After a sign only a digit keeps the number going, so "-.5" becomes a name although
            // ".5" is a real.
            takeFirstDigit(c);
            return true;
        case kInteger:
            takeIntegerChar(c);
            return true;
        case kFraction:
            takeFractionChar(c);
            return true;
        case kRadixDigits:
            return takeRadixChar(c);
        case kExponentMark:
            if (c == '+' || c == '-') {
                expNegative = c == '-';
                state = kExponentSign;
            } else {
                takeExponentFirst(c);
            }
            return true;
        case kExponentSign:
            takeExponentFirst(c);
            return true;
        case kExponent:
            return takeExponentChar(c);
        case kName:
            return true;
    }
    return true;
}

// After the start or the sign: a digit begins an integer, anything else makes a name.
void PSScanner::NumberScan::takeFirstDigit(unsigned char c) {
    if (isDigit(c)) {
        value = c - '0';
        intDigits = 1;
        state = kInteger;
    } else {
        state = kName;
    }
}

// An integer goes on, becomes a real (beyond 32 bits, or at "." or "E"), a radix number, or a name.
void PSScanner::NumberScan::takeIntegerChar(unsigned char c) {
    // Meaningful only for a digit; the other branches do not use it.
    const unsigned d = c - '0';
    if (isDigit(c)) {
        ++intDigits;
        if (overflow) {
            real = real * 10 + d;
        } else {
            uint64_t next = static_cast<uint64_t>(value) * 10 + d;
            // The negative limit is one larger, so "-2147483648" stays an integer. Without the
            // sign, 214748364 * 10 + 8 exceeds 2147483647 and the number goes on as the real
            // 2147483648.
            if (next <= (negative ? 2147483648u : 2147483647u)) {
                value = static_cast<uint32_t>(next);
            } else {
                // From here real carries all the digits, and value keeps only those before the
                // overflow.
                overflow = true;
                real = static_cast<double>(value) * 10 + d;
            }
        }
    } else if (c == '.' || c == 'E' || c == 'e') {
        // After an overflow real already holds the digits, and value would bring back a shortened
        // number.
        if (!overflow) real = value;
        state = c == '.' ? kFraction : kExponentMark;
    } else if (c == '#' && !overflow && value >= 2 && value <= 36) {
        radix = value;
        // For radix 10 these are 429496729 and 5.
        radixQuot = 0xFFFFFFFFu / radix;
        radixRem = 0xFFFFFFFFu % radix;
        state = kRadixDigits;
    } else {
        state = kName;
    }
}

void PSScanner::NumberScan::takeFractionChar(unsigned char c) {
    if (isDigit(c)) {
        ++fracDigits;
        real = real * 10 + (c - '0');
    } else if (c == 'E' || c == 'e') {
        state = kExponentMark;
    } else {
        state = kName;
    }
}

bool PSScanner::NumberScan::takeRadixChar(unsigned char c) {
    VQ_ASSERT(radix >= 2 && radix <= 36);
    int rd = radixDigit(c, radix);
    // A digit too large for the radix does not raise an error but makes the whole token a name, as
    // in "8#19".
    if (rd < 0) {
        state = kName;
        return true;
    }
    ++radixCount;
    auto r = static_cast<uint32_t>(rd);
    // Tests whether radixValue * radix + r would pass 0xFFFFFFFF without computing it.
    // "10#4294967295" just fits, since 429496729 equals the quotient and 5 the remainder; a final
    // 6 is refused.
    if (radixValue > radixQuot || (radixValue == radixQuot && r > radixRem)) return false;
    radixValue = radixValue * radix + r;
    return true;
}

// After the exponent mark or its sign: a digit begins the exponent, anything else makes a name.
void PSScanner::NumberScan::takeExponentFirst(unsigned char c) {
    if (isDigit(c)) {
        exp = c - '0';
        state = kExponent;
    } else {
        state = kName;
    }
}

bool PSScanner::NumberScan::takeExponentChar(unsigned char c) {
    if (!isDigit(c)) {
        state = kName;
        return true;
    }
    uint64_t next = static_cast<uint64_t>(exp) * 10 + (c - '0');
    // An exponent too large for a signed 32-bit integer is a limitcheck, not a name.
    if (next > 2147483647u) return false;
    exp = static_cast<uint32_t>(next);
    return true;
}

// Gathers bytes up to the next delimiter, which is only peeked at and left for the next getToken.
// The end of input has the delimiter bit too, so it ends a token in the same way.
int PSScanner::nameOrNumber(psToken& t, unsigned char first) {
    NumberScan scan;
    tokenLen_ = 0;
    unsigned char c = first;
    for (;;) {
        // Stored before the state machine sees it, so that the error text includes the character
        // that went out of range.
        store(c);
        if (!scan.step(c)) fail(scanerror::kLimit, string(tokenLen_, token_.get()));
        if (NextCharPrim(c, false) & psclass::kDelimiter) break;
        NextCharPrim(c, true);  // not a line end: line ends are delimiters
    }
    // Numbers get their text as well, so their original spelling is available beside the value.
    t.text.assign(tokenLen_, token_.get());
    return numberToken(t, scan);
}

// The token that the state machine's final state makes of the scanned text.
int PSScanner::numberToken(psToken& t, NumberScan& scan) {
    // The first character always leaves the start.
    VQ_ASSERT(scan.state != NumberScan::kStart);
    // Changes scan.real in place, so it may run only once per token. "12.5" arrives as 125 with
    // one fraction digit and becomes 12.5.
    auto scaled = [&] {
        for (unsigned i = 0; i < scan.fracDigits; ++i) scan.real /= 10;
        return scan.negative ? -scan.real : scan.real;
    };
    auto realToken = [&](double v) {
        // A long enough run of digits overflows a double to infinity, which is reported as a
        // limitcheck.
        if (!std::isfinite(v)) fail(scanerror::kLimit, string(tokenLen_, token_.get()));
        t.real = v;
        return kTokReal;
    };
    switch (scan.state) {
        case NumberScan::kStart:
            fail(scanerror::kInternal, string("exited with the sInitail state"));
        case NumberScan::kInteger:
            if (scan.overflow) return realToken(scan.negative ? -scan.real : scan.real);
            // Negated in 64 bits, because a magnitude of 2147483648 does not fit an int before the
            // sign is applied.
            t.integer = static_cast<int>(scan.negative ? -static_cast<int64_t>(scan.value)
                                                       : static_cast<int64_t>(scan.value));
            return kTokInteger;
        case NumberScan::kFraction:
            if (scan.intDigits == 0 && scan.fracDigits == 0) return kTokName;
            return realToken(scaled());
        case NumberScan::kRadixDigits:
            // A radix without digits, such as "16#", is a name.
            if (scan.radixCount == 0) return kTokName;
            t.integer = static_cast<int32_t>(scan.radixValue);  // 16#FFFFFFFF is -1
            return kTokInteger;
        case NumberScan::kExponent: {
            // An exponent does not make up for missing digits: ".E5" is a name.
            if (scan.intDigits == 0 && scan.fracDigits == 0) return kTokName;
            double power = std::pow(10.0, scan.expNegative ? -static_cast<double>(scan.exp)
                                                           : static_cast<double>(scan.exp));
            // Checked before multiplying, so "0E400" is a limitcheck too instead of zero times
            // infinity. A very small power just becomes 0. In range, "1.5E3" is 15 / 10 * 1000 =
            // 1500.
            if (!std::isfinite(power)) fail(scanerror::kLimit, string(tokenLen_, token_.get()));
            return realToken(scaled() * power);
        }
        default:
            return kTokName;
    }
}

// Consumes everything up to and including the name. The word inside a string or a comment does not
// match, but after a slash it does, since the slash is a separate token. Scan errors on the way
// reach the caller.
bool PSScanner::skipUntilName(const char* name) {
    psToken t;
    for (;;) {
        int kind = getToken(t);
        if (kind == kTokEnd) return false;
        if (kind == kTokName && t.text.equals(name)) return true;
    }
}

// Stops just after the slash, so the next getToken gives what follows it. A double slash is
// another kind of token and is passed over.
bool PSScanner::skipUntilSlash() {
    psToken t;
    for (;;) {
        int kind = getToken(t);
        if (kind == kTokEnd) return false;
        if (kind == kTokSlash) return true;
    }
}

}  // namespace tessmer
