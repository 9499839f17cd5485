// PSScanner: token kinds and values, strings and their line counting, the length limit, the
// error table with line numbers, and the skipping helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/ps_scanner.h"
#include "memory_source.h"

using tessmer::PSScanner;
using tessmer_test::MemorySource;

namespace {

// Feeds short PostScript texts to PSScanner through a memory file and compares the tokens or the
// error that come back. scanAll collects Token copies up to and including the end token, and only
// narrows that to a text with a single token. Scan errors are not tokens: they leave scanAll as a
// scanerror with code, message and line. The tables give kinds as numbers: 1 end, 2 integer, 3
// real, 4 string, 5 name, 6 and 7 braces, 8 slash, 9 double slash.
struct Token {
    int kind;
    std::string text;
    int integer = 0;
    double real = 0;
};

// source is declared before the scanner and so outlives it; the file name is valid only while
// source exists. A scanerror passes straight to the caller, and then lines is not written.
std::vector<Token> scanAll(const std::string& text, int* lines = nullptr) {
    MemorySource source(text);
    PSScanner scanner{tessmer::filename(source.name().c_str())};
    std::vector<Token> tokens;
    PSScanner::psToken t;
    for (;;) {
        int kind = scanner.getToken(t);
        // t is reused by the next call, so its values are copied out; pointer and length keep zero
        // bytes in the text.
        Token token{kind,
                    std::string(reinterpret_cast<const char*>(t.text.data()), t.text.length()),
                    t.integer, t.real};
        tokens.push_back(token);
        if (kind == PSScanner::kTokEnd) break;
    }
    if (lines) *lines = scanner.line();
    EXPECT_EQ(scanner.getToken(t), PSScanner::kTokEnd) << "the end stays the end";
    return tokens;
}

// The single token of a text, followed by the end of input.
Token only(const std::string& text) {
    std::vector<Token> tokens = scanAll(text);
    // Two means the token and the end token. After a failure front() is still valid, since scanAll
    // returns at least the end token.
    EXPECT_EQ(tokens.size(), 2u) << text;
    return tokens.front();
}

TEST(FontsPsScanner, SlashesAndNamesAreSeparateTokens) {
    std::vector<Token> t = scanAll("/CIDInit /ProcSet findresource");
    std::vector<int> kinds;
    for (const Token& k : t) kinds.push_back(k.kind);
    EXPECT_EQ(kinds, (std::vector<int>{8, 5, 8, 5, 5, 1}));
    EXPECT_EQ(t[1].text, "CIDInit");
    EXPECT_EQ(t[4].text, "findresource");

    std::vector<Token> marks = scanAll("[]<<>>{}//x");
    kinds.clear();
    for (const Token& k : marks) kinds.push_back(k.kind);
    // Brackets, "<<" and ">>" come back as names, each pair of angle signs as one token.
    EXPECT_EQ(kinds, (std::vector<int>{5, 5, 5, 5, 6, 7, 9, 5, 1}));
    EXPECT_EQ(marks[2].text, "<<");
    EXPECT_EQ(marks[3].text, ">>");
}

TEST(FontsPsScanner, Numbers) {
    struct Case {
        const char* text;
        int kind;
        double value;
    };
    // Integers beyond 32 bits become reals, while a malformed number is a name and no error. Radix
    // digits fill 32 bits that are then read as signed, so 16#FFFFFFFF is -1; 36#Zz is 35 * 36 +
    // 35 = 1295.
    const Case cases[] = {
        {"123", 2, 123},
        {"-2147483648", 2, -2147483648.0},
        {"2147483647", 2, 2147483647},
        {"2147483648", 3, 2147483648.0},
        {"-2147483649", 3, -2147483649.0},
        {"99999999999999999999", 3, 1e20},
        {"1.5e2", 3, 150},
        {".5", 3, 0.5},
        {"1.", 3, 1},
        {"-1.25E-1", 3, -0.125},
        {"1e-400", 3, 0},
        {"16#FF", 2, 255},
        {"16#ff", 2, 255},
        {"36#Zz", 2, 35 * 36 + 35},
        {"16#FFFFFFFF", 2, -1},
        {"-16#10", 2, 16},
        {".", 5, 0},
        {"-.5", 5, 0},
        {"+", 5, 0},
        {"1E", 5, 0},
        {"1e+", 5, 0},
        {".e5", 5, 0},
        {"8#19", 5, 0},
        {"8#1-", 5, 0},
        {"2#102", 5, 0},
        {"37#1", 5, 0},
        {"1#0", 5, 0},
        {"16#", 5, 0},
        {"12abc", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Token t = only(c.text);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.text, c.text);
        // Names have no numeric value, so their value column is not compared.
        if (c.kind == 2) {
            EXPECT_EQ(t.integer, static_cast<int>(c.value));
        } else if (c.kind == 3) {
            EXPECT_DOUBLE_EQ(t.real, c.value);
        }
    }
}

TEST(FontsPsScanner, LiteralAndHexadecimalStrings) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // An octal escape takes at most three digits and keeps the low 8 bits: \1234 is 'S' (octal
    // 123) and then '4', and \777 (511) becomes 0xff. An unescaped CR or CR LF is stored as one
    // LF; after a backslash the line end vanishes.
    const Case cases[] = {
        {"(a\\101b)", "aAb"},
        {"(a (nested) b)", "a (nested) b"},
        {"(\\(\\)\\\\)", "()\\"},
        {"(\\b\\f\\n\\r\\t)", "\b\f\n\r\t"},
        {"(\\0\\7\\1234\\777)", std::string("\0\7S4\xff", 5)},
        {"(\\q)", "q"},
        {"(a\\\nb)", "ab"},
        {"(a\\\r\nb)", "ab"},
        {"(a\r\nb)", "a\nb"},
        {"(a\rb)", "a\nb"},
        {"()", ""},
        {"<41 42>", "AB"},
        {"<4 1\n4>", "A"},
        {"<ABC>", "\xab"},
        {"<>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Token t = only(c.text);
        EXPECT_EQ(t.kind, 4);
        EXPECT_EQ(t.text, c.bytes);
    }
    int lines = 0;
    scanAll("(one\r\ntwo)\nx", &lines);
    EXPECT_EQ(lines, 3) << "a CR LF inside a string is one line end";
}

TEST(FontsPsScanner, CommentsAndWhiteSpace) {
    EXPECT_EQ(scanAll("% only a comment").size(), 1u);
    // The length 11 takes in the inner zero byte and the literal's own terminator. CR ends the
    // comment, and NUL and form feed separate tokens, which leaves a, b, c, "d\x0b" and the end.
    std::vector<Token> t = scanAll(std::string("a%x\rb\0c\fd\x0b", 11));
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[1].text, "b");
    EXPECT_EQ(t[3].text, "d\x0b") << "a vertical tab is no white space";
}

TEST(FontsPsScanner, TokensUpTo65535Bytes) {
    std::string fits = "(" + std::string(65535, 'x') + ")";
    EXPECT_EQ(only(fits).text.size(), 65535u);
    try {
        scanAll("(" + std::string(65536, 'x') + ")");
        ADD_FAILURE() << "no limitcheck";
    } catch (const PSScanner::scanerror& e) {
        EXPECT_EQ(e.code(), 6);
        // The message is cut to the first 128 bytes of the string.
        EXPECT_EQ(std::string(e.message().c_str()), std::string(128, 'x'));
    }
    EXPECT_EQ(only(std::string(65535, 'n')).kind, 5);
    EXPECT_THROW(scanAll(std::string(65536, 'n')), PSScanner::scanerror);
}

TEST(FontsPsScanner, ErrorsWithCodesMessagesAndLines) {
    struct Case {
        std::string text;
        int code;
        std::string message;
        int line;
    };
    const Case cases[] = {
        {"\n(abc", 5, "abc", 2},
        {"(abc\\", 5, "abc", 1},
        {"<41\n\n", 5, "A", 3},
        {"<41 4G>", 5, "G", 1},
        {"\n\n)", 5, ")", 3},
        {"> ", 5, ">", 1},
        {">", 5, ">", 1},
        {"<~abc~>", 3, "ASCII85 Decoder is not implemented", 1},
        {"\n16#100000000", 6, "16#100000000", 2},
        {"2#111111111111111111111111111111111", 6, "2#111111111111111111111111111111111", 1},
        {"1e2147483648", 6, "1e2147483648", 1},
        {"1e400", 6, "1e400", 1},
        {std::string(400, '9') + ".5", 6, std::string(400, '9') + ".5", 1},
        {"(" + std::string(300, 'y'), 5, std::string(128, 'y'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        try {
            scanAll(c.text);
            ADD_FAILURE() << "no scanerror";
        } catch (const PSScanner::scanerror& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(std::string(e.message().c_str()), c.message);
            EXPECT_EQ(e.line(), c.line);
        }
    }
}

TEST(FontsPsScanner, WithoutSourceAndCodeTexts) {
    PSScanner scanner;
    PSScanner::psToken t;
    try {
        scanner.getToken(t);
        ADD_FAILURE() << "no scanerror";
    } catch (const PSScanner::scanerror& e) {
        EXPECT_EQ(e.code(), 4);
        EXPECT_STREQ(e.message().c_str(), "Source file is not open");
        EXPECT_EQ(e.line(), -1);
        EXPECT_STREQ(e.codestr(), "***************");
    }
    EXPECT_THROW(scanner.curfile(), PSScanner::scanerror);
    EXPECT_THROW(PSScanner(tessmer::filename("/nonexistent/cmap")), tessmer::file::fileerror);

    const char* texts[] = {"internal error ", "file error     ", "memory error   ",
                           "not implemented", "***************", "PS syntaxerror ",
                           "PS limitcheck  ", "***************"};
    // Codes 4 and 7 have no text of their own and give asterisks; the texts are padded to 15
    // characters.
    for (int code = 0; code < 8; ++code) {
        PSScanner::scanerror e(code, tessmer::string("m"), 1);
        EXPECT_STREQ(e.codestr(), texts[code]);
        EXPECT_EQ(std::string(e.codestr()).size(), 15u);
    }
}

TEST(FontsPsScanner, SkipsToNamesAndSlashes) {
    MemorySource source("1 (usecmap) /usecmap //x usecmap /Target def");
    PSScanner scanner{tessmer::filename(source.name().c_str())};
    EXPECT_STREQ(scanner.curfile().full().c_str(), source.name().c_str());
    // The string (usecmap) is passed over because only name tokens match. The matching name is
    // consumed, so the next token is "//".
    EXPECT_TRUE(scanner.skipUntilName("usecmap")) << "the name after a slash is its own token";
    PSScanner::psToken t;
    EXPECT_EQ(scanner.getToken(t), PSScanner::kTokDoubleSlash);
    // x and the second usecmap are skipped too, and the slash itself is consumed, which leaves
    // Target next.
    EXPECT_TRUE(scanner.skipUntilSlash()) << "\"//\" does not count";
    EXPECT_EQ(scanner.getToken(t), PSScanner::kTokName);
    EXPECT_TRUE(t.text.equals("Target"));
    EXPECT_FALSE(scanner.skipUntilName("usecmap"));
    EXPECT_FALSE(scanner.skipUntilSlash());
    scanner.close();
    // A closed scanner throws, unlike one at its end, which keeps returning the end token.
    EXPECT_THROW(scanner.getToken(t), PSScanner::scanerror);
}

}  // namespace
