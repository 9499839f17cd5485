// The bundle-file tokenizer: comments, white space, quoted and bare pieces, escapes.
#include "resource_format_reader.h"

namespace {

// Expects a unit that passed isHexDigit: whatever is not a digit or a to f is computed as if it
// were A to F. For example 'b' gives 98 - 97 + 10 = 11.
int hexValue(unsigned short c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Appends one unit in place: no temporary string whose failed allocation would append nothing,
// so running out of memory leaves the text bogus, as every growth does.
void appendUnit(UnicodeString& text, unsigned short unit) {
    text.replace(text.length(), 0, &unit, 1);
}

// The slash is missing on purpose from this set: getNextChar has already removed comments, so a
// slash that arrives here is plain text.
bool endsBarePiece(unsigned short c) {
    return ResourceFormatReader::isWhitespace(c) || c == ResourceFormatReader::kQUOTE ||
           c == ResourceFormatReader::kCOMMA || c == ResourceFormatReader::kOPENBRACE ||
           c == ResourceFormatReader::kCLOSEBRACE;
}

}  // namespace

ResourceFormatReader::ResourceFormatReader(FILE* file, CharFormat format)
    : UnicodeStreamReader(file, format) {}

ResourceFormatReader::~ResourceFormatReader() {}

bool ResourceFormatReader::isWhitespace(unsigned short c) {
    return c == 0x0009 || c == 0x000A || c == 0x000D || c == 0x0020 || c == 0x2029;
}

bool ResourceFormatReader::isNewline(unsigned short c) {
    return c == 0x000A || c == 0x000D || c == 0x2029;
}

bool ResourceFormatReader::isHexDigit(unsigned short c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void ResourceFormatReader::seekUntilNewline(short& status) {
    for (;;) {
        const unsigned short c = get(status);
        if (status != 0) {
            status = 3;
            return;
        }
        if (isNewline(c)) return;
    }
}

void ResourceFormatReader::seekUntilEndOfComment(short& status) {
    bool star = false;
    for (;;) {
        const unsigned short c = get(status);
        if (status != 0) {
            status = 3;
            return;
        }
        if (star && c == kSLASH) return;
        star = c == kASTERISK;
    }
}

// Returns the next unit that is not part of a comment. After a comment the loop starts over, so
// white space behind it is skipped too when asked for, and several comments in a row vanish
// together.
unsigned short ResourceFormatReader::getNextChar(char skipWhitespace, short& status) {
    for (;;) {
        unsigned short c = get(status);
        while (status == 0 && skipWhitespace != 0 && isWhitespace(c)) c = get(status);
        if (status != 0) return 0;
        if (c != kSLASH) return c;
        const unsigned short next = get(status);
        if (status != 0) {
            // A slash at the very end is a character; the end shows at the next read.
            status = 0;
            return kSLASH;
        }
        if (next == kASTERISK) {
            seekUntilEndOfComment(status);
        } else if (next == kSLASH) {
            seekUntilNewline(status);
        } else {
            // The unit after a lone slash has not been judged yet; without this it would be lost
            // from the text.
            putback(next, status);
            return kSLASH;
        }
        if (status != 0) return 0;
    }
}

// Called with the backslash already read. Fails only when nothing follows it.
unsigned short ResourceFormatReader::convertEscapeSequence(short& status) {
    const unsigned short c = get(status);
    if (status != 0) return 0;
    int digits = 0;
    switch (c) {
        case 'n':
        case 'N':
            return 0x000A;
        case 't':
        case 'T':
            return 0x0009;
        case 'u':
        case 'U':
            digits = 4;
            break;
        case 'x':
        case 'X':
            digits = 2;
            break;
        default:
            // Other units stand for themselves, which is how a quote or a backslash gets into a
            // quoted piece.
            return c;
    }
    unsigned value = 0;
    for (int i = 0; i < digits; ++i) {
        const unsigned short d = get(status);
        if (status != 0) {
            status = 0;  // the end ends the escape; it shows again at the next read
            break;
        }
        if (!isHexDigit(d)) {
            putback(d, status);
            break;
        }
        value = value * 16 + static_cast<unsigned>(hexValue(d));
    }
    return static_cast<unsigned short>(value);
}

ResourceFormatReader::ETokenType ResourceFormatReader::getNextToken(UnicodeString& text,
                                                                    short& status) {
    const unsigned short c = getNextChar(1, status);
    // Covers status 3 as well, so a file that ends inside a comment also yields kEnd.
    if (status != 0) return kEnd;
    switch (c) {
        case kCOMMA:
            return kComma;
        case kOPENBRACE:
            return kOpenBrace;
        case kCLOSEBRACE:
            return kCloseBrace;
        default:
            return getStringToken(c, text, status);
    }
}

// Joins neighbouring pieces into one token until a comma, a brace or the end: "ab" "cd" ef becomes
// abcd ef. If the end stops it, status stays non-zero, and a getNextToken call with that status
// returns kEnd.
ResourceFormatReader::ETokenType ResourceFormatReader::getStringToken(unsigned short first,
                                                                      UnicodeString& text,
                                                                      short& status) {
    text = UnicodeString();
    status = 0;
    bool lastQuoted = false;
    unsigned short c = first;
    for (;;) {
        if (c == kQUOTE) {
            UnicodeString piece;
            for (;;) {
                unsigned short u = get(status);
                // The end inside quotes is an error, while the end after or within a bare piece
                // completes the token.
                if (status != 0) return kError;
                if (u == kQUOTE) break;
                if (u == kESCAPE) {
                    u = convertEscapeSequence(status);
                    if (status != 0) return kError;
                }
                appendUnit(piece, u);
            }
            // Quoted pieces in a row join without a space.
            if (text.length() > 0 && !lastQuoted) appendUnit(text, kSPACE);
            // A piece that ran out of memory appends nothing: the token is lost with it.
            if (piece.isBogus()) text.setToBogus();
            text += piece;
            lastQuoted = true;
        } else {
            if (text.length() > 0) appendUnit(text, kSPACE);
            unsigned short u = c;
            for (;;) {
                if (u == kESCAPE) {
                    u = convertEscapeSequence(status);
                    if (status != 0) return kString;
                }
                appendUnit(text, u);
                // Comments inside a bare piece are dropped without ending it.
                u = getNextChar(0, status);
                if (status != 0) return kString;
                if (endsBarePiece(u)) {
                    // The delimiter must be seen again by the getNextChar below, which decides
                    // whether another piece starts. One unit of push-back is enough: when
                    // getNextChar has itself pushed a unit back it returns a slash, and a slash
                    // does not come here.
                    putback(u, status);
                    break;
                }
            }
            lastQuoted = false;
        }
        c = getNextChar(1, status);
        if (status != 0) return kString;
        if (c == kCOMMA || c == kOPENBRACE || c == kCLOSEBRACE) {
            // Left for the next getNextToken call, which reports it as a token of its own.
            putback(c, status);
            return kString;
        }
    }
}
