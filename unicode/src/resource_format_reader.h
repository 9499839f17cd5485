// ResourceFormatReader: the tokens of a bundle file: strings (quoted or bare pieces, joined),
// "{", "}", "," and the end, with "//" and "/* */" comments removed.
#ifndef VQUNI_RESOURCE_FORMAT_READER_H
#define VQUNI_RESOURCE_FORMAT_READER_H

#include "unicode_stream_reader.h"
#include "vquni/unicode_string.h"

class ResourceFormatReader : public UnicodeStreamReader {
  public:
    enum ETokenType {
        kString = 0,
        kOpenBrace = 1,
        kCloseBrace = 2,
        kComma = 3,
        kEnd = 4,
        kError = 5
    };

    static constexpr unsigned short kSPACE = 0x0020;
    static constexpr unsigned short kASTERISK = 0x002A;
    static constexpr unsigned short kSLASH = 0x002F;
    static constexpr unsigned short kESCAPE = 0x005C;
    static constexpr unsigned short kCOMMA = 0x002C;
    static constexpr unsigned short kCLOSEBRACE = 0x007D;
    static constexpr unsigned short kOPENBRACE = 0x007B;
    static constexpr unsigned short kQUOTE = 0x0022;

    ResourceFormatReader(FILE* file, CharFormat format);
    ~ResourceFormatReader() override;

    // status: 0 while reading, 1 at the end of the input, 3 when a comment ran into the end.
    ETokenType getNextToken(UnicodeString& text, short& status);
    ETokenType getStringToken(unsigned short first, UnicodeString& text, short& status);
    unsigned short getNextChar(char skipWhitespace, short& status);
    void seekUntilNewline(short& status);
    // Ends at the first "*/", including the slash of "**/".
    void seekUntilEndOfComment(short& status);
    unsigned short convertEscapeSequence(short& status);

    static bool isWhitespace(unsigned short c);
    static bool isNewline(unsigned short c);
    static bool isHexDigit(unsigned short c);
};

#endif
