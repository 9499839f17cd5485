// The UTF-8 character functions: Python's codecs as the judge of valid strings, and the library's
// own rules for long forms, stray continuation bytes, tokens and white space.
#include <gtest/gtest.h>
#include <ldap.h>

#include <sstream>
#include <string>
#include <vector>

#include "vqtest/command.h"

namespace {

// Turns pairs of hex digits into bytes, so "c3a9" gives C3 A9. An odd last digit is ignored, and
// an empty string gives an empty result.
std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(LdapUtf8, AgreesWithPythonCodecs) {
    int status = -1;
    // Each line of the script's output is a string's bytes in hex, a tab, then its code points in
    // hex separated by white space. The 3000 passed here must match the count checked at the end.
    std::string lines = vqtest::capture(
        VQ_PYTHON " " + vqtest::quote(std::string(VQ_TEST_DATA_DIR) + "/utf8_peer.py") + " 3000",
        &status);
    ASSERT_EQ(status, 0);
    std::istringstream in(lines);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        std::string text = unhex(line.substr(0, tab));
        std::vector<unsigned long> expect;
        std::istringstream cps(line.substr(tab + 1));
        std::string cp;
        while (cps >> cp) expect.push_back(std::stoul(cp, nullptr, 16));

        ASSERT_EQ(ldap_utf8characters(text.c_str()), expect.size()) << line;
        const char* p = text.c_str();
        std::vector<char*> starts;
        // ldap_utf8getcc moves p past one character, so the distance from before is the length
        // that ldap_utf8len and ldap_utf8copy must also report.
        for (unsigned long want : expect) {
            starts.push_back(const_cast<char*>(p));
            const char* before = p;
            ASSERT_EQ(ldap_utf8getcc(&p), want) << line;
            ASSERT_EQ(p - before, ldap_utf8len(before)) << line;
            // Eight bytes hold the longest form, six bytes. The comparison gives explicit lengths,
            // so it does not depend on the copy being terminated.
            char copy[8] = {};
            ASSERT_EQ(ldap_utf8copy(copy, before), p - before);
            ASSERT_EQ(std::string(copy, static_cast<size_t>(p - before)),
                      std::string(before, static_cast<size_t>(p - before)));
        }
        ASSERT_EQ(*p, '\0');
        // Walking back from the end finds the same character starts.
        char* q = const_cast<char*>(p);
        // The test-then-decrement form lets the unsigned index reach 0 and stop without wrapping
        // round.
        for (size_t i = starts.size(); i-- > 0;) {
            q = ldap_utf8prev(q);
            ASSERT_EQ(q, starts[i]) << line;
        }
        ++checked;
    }
    // Without this, a script that printed too few lines, or none, would let the loop pass
    // unnoticed.
    EXPECT_EQ(checked, 3000);
}

TEST(LdapUtf8, LongFormsAndMalformedBytes) {
    struct Case {
        const char* bytes;
        unsigned long cc;  // ldap_utf8getcc
        int len;           // bytes consumed
    };
    // A code is built from the payload bits even when the bytes are malformed. C3 before "A"
    // leaves only its own bits, 0x03; the literal is split there because A would be read as
    // another hex digit. For BF BF, each byte gives 0x3F, and 0x3F shifted by 6 plus 0x3F is
    // 0xFFF. In the five-byte form, 88 gives 8, shifted by 18 to 0x200000.
    const Case cases[] = {
        {"\xC3\xA9", 0xE9, 2},
        {"\xC3"
         "A",
         0x03, 1},  // stops at a byte that does not continue
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF8\x88\x80\x80\x80", 0x200000, 5},
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 6},
        {"\x80\x80\x80x", 0x0, 3},  // a stray continuation byte and its followers
        {"\xBF\xBF", 0xFFF, 2},
    };
    for (const Case& c : cases) {
        const char* p = c.bytes;
        EXPECT_EQ(ldap_utf8getcc(&p), c.cc) << c.bytes;
        EXPECT_EQ(p - c.bytes, c.len);
        EXPECT_EQ(ldap_utf8len(c.bytes), c.len);
    }
    char stray[] = "\x80\x80\x80x";
    // The three continuation bytes are passed as one character, which lands on the "x".
    EXPECT_EQ(ldap_utf8next(stray), stray + 3);
    EXPECT_EQ(ldap_utf8characters(""), 0u);
    EXPECT_EQ(ldap_utf8characters("a\xC3\xA9\xE2\x82\xAC"), 3u);
    // Never more than six bytes back.
    char run[] = "a\x80\x80\x80\x80\x80\x80\x80\x80";
    // Index 9 is the terminator, after "a" and eight continuation bytes. Six steps back stop at
    // index 3, still on a continuation byte and short of the "a".
    EXPECT_EQ(ldap_utf8prev(run + 9), run + 3);
}

TEST(LdapUtf8, TokenisesByCharacters) {
    struct Case {
        std::string text;
        const char* delims;
        std::vector<std::string> tokens;
    };
    // Runs of delimiters count as one and give no empty tokens, so "a, b,,c" yields three and
    // ",,," none. In the last case both characters start with C3, so splitting on single bytes
    // would break the text apart.
    const Case cases[] = {
        {"a, b,,c", ", ", {"a", "b", "c"}},
        {",,,", ",", {}},
        {"", ",", {}},
        {"x\xE2\x82\xAC"
         "y\xE2\x82\xAC\xE2\x82\xAC"
         "z",
         "\xE2\x82\xAC",
         {"x", "y", "z"}},
        // A delimiter that shares its first byte with a text character is not matched by bytes.
        {"\xC3\xA9\xC3\xA8\xC3\xA9", "\xC3\xA8", {"\xC3\xA9", "\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        // Tokenising writes into the text, so each case works on its own copy.
        std::string buf = c.text;
        std::vector<std::string> got;
        char* saved = nullptr;
        for (char* t = ldap_utf8strtok_r(&buf[0], c.delims, &saved); t != nullptr;
             t = ldap_utf8strtok_r(nullptr, c.delims, &saved))
            got.push_back(t);
        EXPECT_EQ(got, c.tokens) << c.text;
        // The end of the text leaves the saved position null, and a call continuing from null
        // finds no token, as the check after the loop shows.
        EXPECT_EQ(saved, nullptr);
    }
    char* none = nullptr;
    EXPECT_EQ(ldap_utf8strtok_r(nullptr, ",", &none), nullptr);
}

TEST(LdapUtf8, Classes) {
    // The expected values are compared exactly, so a true answer must be 1 and not just non-zero.
    struct Case {
        const char* s;
        int alnum, alpha, digit, xdigit, space;
    };
    // Letters and digits are ASCII only, so an accented letter belongs to no class. White space
    // reaches further: U+0080, U+2000, U+200A, U+3000 and U+FEFF count, while U+00A0 and U+200B do
    // not.
    const Case cases[] = {
        {"a", 1, 1, 0, 1, 0},
        {"G", 1, 1, 0, 0, 0},
        {"7", 1, 0, 1, 1, 0},
        {"f", 1, 1, 0, 1, 0},
        {"_", 0, 0, 0, 0, 0},
        {" ", 0, 0, 0, 0, 1},
        {"\t", 0, 0, 0, 0, 1},
        {"\r", 0, 0, 0, 0, 1},
        {"\xC3\xA9", 0, 0, 0, 0, 0},
        {"\xC2\x80", 0, 0, 0, 0, 1},
        {"\xC2\xA0", 0, 0, 0, 0, 0},
        {"\xE2\x80\x80", 0, 0, 0, 0, 1},
        {"\xE2\x80\x8A", 0, 0, 0, 0, 1},
        {"\xE2\x80\x8B", 0, 0, 0, 0, 0},
        {"\xE3\x80\x80", 0, 0, 0, 0, 1},
        {"\xEF\xBB\xBF", 0, 0, 0, 0, 1},
        {"\xEF\xBC\x91", 0, 0, 0, 0, 0},  // fullwidth digit one: not ASCII
    };
    for (const Case& c : cases) {
        char* s = const_cast<char*>(c.s);
        EXPECT_EQ(ldap_utf8isalnum(s), c.alnum) << c.s;
        EXPECT_EQ(ldap_utf8isalpha(s), c.alpha) << c.s;
        EXPECT_EQ(ldap_utf8isdigit(s), c.digit) << c.s;
        EXPECT_EQ(ldap_utf8isxdigit(s), c.xdigit) << c.s;
        EXPECT_EQ(ldap_utf8isspace(s), c.space) << c.s;
    }
}

}  // namespace
