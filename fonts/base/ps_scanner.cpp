// PSScanner: the character reader, the token dispatcher, strings, and the state machine that tells
// numbers from names. Deliberately unlike a PostScript interpreter in a few points the CMap and
// header readers rely on: "-.5", "1E" and a lone "." are names, radix numbers wrap to 32 bits, an
// integer beyond 32 bits becomes a real, and an odd final hexadecimal digit is dropped.
#include "base/ps_scanner.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "ps_charclass.h"

namespace tessmer {
namespace {

std::unique_ptr<unsigned char[]> allocate(unsigned size) {
    auto* p = new (std::nothrow) unsigned char[size];
    if (p == nullptr)
        throw PSScanner::scanerror(PSScanner::scanerror::memory, string("Insufficient memory"), -1);
    return std::unique_ptr<unsigned char[]>(p);
}

unsigned hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The value of c as a digit of the radix, or -1.
int radixDigit(unsigned char c, unsigned radix) {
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
    static const char* const texts[] = {"internal error ", "file error     ", "memory error   ",
                                        "not implemented", "***************", "PS syntaxerror ",
                                        "PS limitcheck  "};
    if (code_ < 0 || code_ > limit || code_ == nosource) return "***************";
    return texts[code_];
}

PSScanner::PSScanner() : read_(allocate(readBufferSize)), token_(allocate(maxTokenLength)) {}

PSScanner::PSScanner(const filename& n) : PSScanner() {
    assign(n);
}

PSScanner::~PSScanner() = default;

void PSScanner::assign(const filename& n) {
    close();
    auto source = std::make_unique<file>(n, file::readonly);
    name_ = std::make_unique<filename>(n);
    source_ = std::move(source);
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
    if (!name_) fail(scanerror::nosource, string("Source file is not open"));
    return *name_;
}

void PSScanner::fail(int code, const string& message) const {
    int line = code == scanerror::nosource || code == scanerror::memory ? -1 : line_;
    throw scanerror(code, message, line);
}

void PSScanner::failQuoting(int code) const {
    unsigned n = tokenLen_ < quotedLength ? tokenLen_ : quotedLength;
    fail(code, string(n, token_.get()));
}

void PSScanner::store(unsigned char c) {
    if (tokenLen_ >= maxTokenLength) failQuoting(scanerror::limit);
    token_[tokenLen_++] = c;
}

uint16_t PSScanner::NextCharPrim(unsigned char& c, bool consume) {
    c = 0;
    if (!source_) fail(scanerror::nosource, string("Source file is not open"));
    if (atEnd_) return psclass::endOfInput;
    if (readPos_ == readLen_) {
        readLen_ = source_->blockread(read_.get(), readBufferSize);
        readPos_ = 0;
        if (readLen_ == 0) {
            atEnd_ = true;
            return psclass::endOfInput;
        }
    }
    c = read_[readPos_];
    if (consume) ++readPos_;
    return ps_charclass[c];
}

uint16_t PSScanner::NextChar(unsigned char& c) {
    uint16_t cls = NextCharPrim(c, true);
    if (!(cls & psclass::lineend)) return cls;
    ++line_;
    if (c == '\r') {
        unsigned char next;
        if (!(NextCharPrim(next, false) & psclass::end) && next == '\n') {
            NextCharPrim(next, true);
            c = '\n';
            return ps_charclass[c];
        }
    }
    return cls;
}

int PSScanner::getToken(psToken& t) {
    for (;;) {
        unsigned char c;
        uint16_t cls = NextChar(c);
        if (cls & psclass::end) return tokEnd;
        if (cls & psclass::white) continue;
        unsigned char next;
        switch (c) {
            case '%':
                do cls = NextChar(c);
                while (!(cls & (psclass::end | psclass::lineend)));
                continue;
            case '(':
                return literalString(t);
            case ')':
                fail(scanerror::syntax, string(")"));
            case '<':
                cls = NextCharPrim(next, false);
                if (!(cls & psclass::end) && next == '<') {
                    NextCharPrim(next, true);
                    t.text.assign("<<");
                    return tokName;
                }
                if (!(cls & psclass::end) && next == '~') {
                    NextCharPrim(next, true);
                    fail(scanerror::notimplemented, string("ASCII85 Decoder is not implemented"));
                }
                return hexString(t);
            case '>':
                cls = NextChar(next);
                if ((cls & psclass::end) || next != '>') fail(scanerror::syntax, string(">"));
                t.text.assign(">>");
                return tokName;
            case '[':
            case ']':
                t.text.assign(1, &c);
                return tokName;
            case '{':
                return tokOpenBrace;
            case '}':
                return tokCloseBrace;
            case '/':
                cls = NextCharPrim(next, false);
                if (!(cls & psclass::end) && next == '/') {
                    NextCharPrim(next, true);
                    return tokDoubleSlash;
                }
                return tokSlash;
            default:
                return nameOrNumber(t, c);
        }
    }
}

int PSScanner::literalString(psToken& t) {
    tokenLen_ = 0;
    unsigned depth = 1;
    for (;;) {
        unsigned char c;
        uint16_t cls = NextChar(c);
        if (cls & psclass::end) failQuoting(scanerror::syntax);
        if (c == '(') {
            ++depth;
            store(c);
        } else if (c == ')') {
            if (--depth == 0) break;
            store(c);
        } else if (c == '\\') {
            cls = NextChar(c);
            if (cls & psclass::end) failQuoting(scanerror::syntax);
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
                    if (cls & psclass::octal) {
                        unsigned value = c - '0';
                        for (int i = 0; i < 2; ++i) {
                            unsigned char d;
                            uint16_t dcls = NextCharPrim(d, false);
                            if ((dcls & psclass::end) || !(dcls & psclass::octal)) break;
                            NextCharPrim(d, true);
                            value = value * 8 + (d - '0');
                        }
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
    return tokString;
}

int PSScanner::hexString(psToken& t) {
    tokenLen_ = 0;
    bool high = true;
    unsigned value = 0;
    for (;;) {
        unsigned char c;
        uint16_t cls = NextChar(c);
        if (cls & psclass::end) failQuoting(scanerror::syntax);
        if (cls & psclass::white) continue;
        if (c == '>') break;
        if (!(cls & psclass::hex)) fail(scanerror::syntax, string(1u, &c));
        if (high) {
            value = hexValue(c) << 4;
        } else {
            store(static_cast<unsigned char>(value | hexValue(c)));
        }
        high = !high;
    }
    // An unpaired final digit is dropped, not padded.
    t.text.assign(tokenLen_, token_.get());
    return tokString;
}

int PSScanner::nameOrNumber(psToken& t, unsigned char first) {
    enum State {
        start,
        sign,
        integer,
        fraction,
        radixDigits,
        exponentMark,
        exponentSign,
        exponent,
        name
    };
    State state = start;
    bool negative = false;
    uint32_t value = 0;
    bool overflow = false;
    double real = 0;
    unsigned intDigits = 0;
    unsigned fracDigits = 0;
    uint32_t radix = 0;
    uint32_t radixQuot = 0;
    uint32_t radixRem = 0;
    uint32_t radixValue = 0;
    unsigned radixCount = 0;
    bool expNegative = false;
    uint32_t exp = 0;

    tokenLen_ = 0;
    unsigned char c = first;
    for (;;) {
        store(c);
        const bool digit = isDigit(c);
        const unsigned d = c - '0';
        switch (state) {
            case start:
                if (c == '+' || c == '-') {
                    negative = c == '-';
                    state = sign;
                    break;
                }
                if (c == '.') {
                    state = fraction;
                    break;
                }
                [[fallthrough]];
            case sign:
                if (digit) {
                    value = d;
                    intDigits = 1;
                    state = integer;
                } else {
                    state = name;
                }
                break;
            case integer:
                if (digit) {
                    ++intDigits;
                    if (overflow) {
                        real = real * 10 + d;
                    } else {
                        uint64_t next = static_cast<uint64_t>(value) * 10 + d;
                        if (next <= (negative ? 2147483648u : 2147483647u)) {
                            value = static_cast<uint32_t>(next);
                        } else {
                            overflow = true;
                            real = static_cast<double>(value) * 10 + d;
                        }
                    }
                } else if (c == '.' || c == 'E' || c == 'e') {
                    if (!overflow) real = value;
                    state = c == '.' ? fraction : exponentMark;
                } else if (c == '#' && !overflow && value >= 2 && value <= 36) {
                    radix = value;
                    radixQuot = 0xFFFFFFFFu / radix;
                    radixRem = 0xFFFFFFFFu % radix;
                    state = radixDigits;
                } else {
                    state = name;
                }
                break;
            case fraction:
                if (digit) {
                    ++fracDigits;
                    real = real * 10 + d;
                } else if (c == 'E' || c == 'e') {
                    state = exponentMark;
                } else {
                    state = name;
                }
                break;
            case radixDigits: {
                int rd = radixDigit(c, radix);
                if (rd < 0) {
                    state = name;
                    break;
                }
                ++radixCount;
                auto r = static_cast<uint32_t>(rd);
                if (radixValue > radixQuot || (radixValue == radixQuot && r > radixRem))
                    fail(scanerror::limit, string(tokenLen_, token_.get()));
                radixValue = radixValue * radix + r;
                break;
            }
            case exponentMark:
                if (c == '+' || c == '-') {
                    expNegative = c == '-';
                    state = exponentSign;
                    break;
                }
                [[fallthrough]];
            case exponentSign:
                if (digit) {
                    exp = d;
                    state = exponent;
                } else {
                    state = name;
                }
                break;
            case exponent:
                if (digit) {
                    uint64_t next = static_cast<uint64_t>(exp) * 10 + d;
                    if (next > 2147483647u) fail(scanerror::limit, string(tokenLen_, token_.get()));
                    exp = static_cast<uint32_t>(next);
                } else {
                    state = name;
                }
                break;
            case name:
                break;
        }
        if (NextCharPrim(c, false) & psclass::delimiter) break;
        NextCharPrim(c, true);  // not a line end: line ends are delimiters
    }

    t.text.assign(tokenLen_, token_.get());
    auto scaled = [&] {
        for (unsigned i = 0; i < fracDigits; ++i) real /= 10;
        return negative ? -real : real;
    };
    auto realToken = [&](double v) {
        if (!std::isfinite(v)) fail(scanerror::limit, string(tokenLen_, token_.get()));
        t.real = v;
        return tokReal;
    };
    switch (state) {
        case start:
            fail(scanerror::internal, string("exited with the sInitail state"));
        case integer:
            if (overflow) return realToken(negative ? -real : real);
            t.integer = static_cast<int>(negative ? -static_cast<int64_t>(value)
                                                  : static_cast<int64_t>(value));
            return tokInteger;
        case fraction:
            if (intDigits == 0 && fracDigits == 0) return tokName;
            return realToken(scaled());
        case radixDigits:
            if (radixCount == 0) return tokName;
            t.integer = static_cast<int32_t>(radixValue);  // 16#FFFFFFFF is -1
            return tokInteger;
        case exponent: {
            if (intDigits == 0 && fracDigits == 0) return tokName;
            double power =
                std::pow(10.0, expNegative ? -static_cast<double>(exp) : static_cast<double>(exp));
            if (!std::isfinite(power)) fail(scanerror::limit, string(tokenLen_, token_.get()));
            return realToken(scaled() * power);
        }
        default:
            return tokName;
    }
}

bool PSScanner::skipUntilName(const char* name) {
    psToken t;
    for (;;) {
        int kind = getToken(t);
        if (kind == tokEnd) return false;
        if (kind == tokName && t.text.equals(name)) return true;
    }
}

bool PSScanner::skipUntilSlash() {
    psToken t;
    for (;;) {
        int kind = getToken(t);
        if (kind == tokEnd) return false;
        if (kind == tokSlash) return true;
    }
}

}  // namespace tessmer
