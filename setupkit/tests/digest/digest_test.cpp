// SHA-1, base64 and the stored password form: the FIPS 180-1 vectors, Python's hashlib and base64
// over lengths around the block and group edges, slappasswd for the stored form, and bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "setupkit/base64.h"
#include "setupkit/password_hash.h"
#include "setupkit/setup_functions.h"
#include "setupkit/sha1.h"
#include "vqtest/c_handle.h"
#include "vqtest/command.h"
#include "vqtest/hex.h"

namespace {

using vqtest::capture;
using vqtest::hex;
using vqtest::quote;
using Text = vqtest::CHandle<char, std::free>;

// The pointer is borrowed from the string and dies with it. For a literal, as in bytes("hello "),
// the temporary string lives until the end of the enclosing call expression, so the pointer must
// not be kept past that call.
const unsigned char* bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Needs non-empty data: SHA1_HashBuf answers 1 for a length of 0, which the expectation below
// reports as a failure. Hex output lets the result be compared directly with hashlib's hexdigest.
std::string digestOf(const std::string& data) {
    unsigned char digest[SHA1_LENGTH];
    EXPECT_EQ(SHA1_HashBuf(digest, bytes(data), static_cast<unsigned>(data.size())), 0);
    return hex(std::string(reinterpret_cast<char*>(digest), SHA1_LENGTH));
}

std::string encode(const std::string& data, int column) {
    // Six characters for each whole group of 3 bytes cover its 4 base64 characters plus the folds;
    // the 16 covers a partial last group and the terminating NUL. For 60 bytes that is 20 * 6 + 16
    // = 136, against 80 characters, one two-character fold and the NUL.
    std::vector<char> out(data.size() / 3 * 6 + 16);
    const int n =
        base64_encode(bytes(data), out.data(), static_cast<unsigned>(data.size()), column);
    // The returned count excludes the NUL but includes the newline and blank of each fold.
    EXPECT_EQ(n, static_cast<int>(std::strlen(out.data())));
    return out.data();
}

// The decoded bytes, or "<-1>" for bad input.
std::string decode(const std::string& text) {
    // The extra 3 keep the buffer non-empty for empty text; the decoded bytes themselves take at
    // most three quarters of the text length.
    std::vector<unsigned char> out(text.size() + 3);
    const int n = base64_decode(text.c_str(), out.data());
    if (n < 0) return "<" + std::to_string(n) + ">";
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

// Test data: `length` bytes of every value, so bytes from 0x80 up are covered.
std::string pattern(size_t length) {
    std::string data;
    // 37 is odd, so 256 consecutive steps visit each byte value once, and adding the length gives
    // each length its own start: pattern(3) is 3, 40, 77. The Python scripts below repeat this
    // formula, so a change here must be made there too.
    for (size_t i = 0; i < length; ++i) data += static_cast<char>((i * 37 + length) & 0xff);
    return data;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A blank line is kept as an empty string, which the base64 test needs for the encoding of
    // zero bytes. A final newline adds no extra element.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(SetupkitSha1, FipsVectors) {
    unsigned char digest[SHA1_LENGTH];
    ASSERT_EQ(SHA1_Hash(digest, "abc"), 0);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(digest), SHA1_LENGTH)),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    ASSERT_EQ(SHA1_Hash(digest, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), 0);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(digest), SHA1_LENGTH)),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");

    // A million 'a' in uneven pieces through one context, then the context again after End.
    SHA1Context* ctx = SHA1_NewContext();
    ASSERT_NE(ctx, nullptr);
    const std::string piece(997, 'a');
    for (int round = 0; round < 2; ++round) {
        SHA1_Begin(ctx);
        unsigned left = 1000000;
        while (left > 0) {
            // 1000000 is 1003 pieces of 997 bytes and a last one of 9. As 997 is 15 blocks of 64
            // and 37 bytes over, successive pieces end at shifting positions inside a block, which
            // exercises the context's partial-block buffer.
            const unsigned n = left < piece.size() ? left : static_cast<unsigned>(piece.size());
            SHA1_Update(ctx, bytes(piece), n);
            left -= n;
        }
        unsigned length = 0;
        SHA1_End(ctx, digest, &length, sizeof digest);
        EXPECT_EQ(length, 20u);
        EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(digest), SHA1_LENGTH)),
                  "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    }
    SHA1_DestroyContext(ctx, 1);
}

TEST(SetupkitSha1, AgreesWithHashlibAroundBlockEdges) {
    // SHA-1 padding adds one byte and an 8-byte length, so 55 is the longest message that fits one
    // 64-byte block (55 + 1 + 8) and 56 spills into a second. 119 and 120 are the same edge one
    // block later; 63 to 65 and 127 to 129 straddle full blocks.
    const size_t lengths[] = {1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000};
    std::string python = "import hashlib\nfor n in [";
    for (size_t n : lengths) python += std::to_string(n) + ",";
    python +=
        "]:\n    print(hashlib.sha1(bytes(((i * 37 + n) & 255) for i in range(n)))"
        ".hexdigest())\n";
    const std::vector<std::string> expected = lines(capture(VQ_PYTHON " -c " + quote(python)));
    // Stops here if Python failed or printed too little, since the loop indexes expected by
    // position.
    ASSERT_EQ(expected.size(), std::size(lengths));
    for (size_t i = 0; i < std::size(lengths); ++i) {
        SCOPED_TRACE(lengths[i]);
        EXPECT_EQ(digestOf(pattern(lengths[i])), expected[i]);
    }
}

TEST(SetupkitSha1, ContextsAndRefusals) {
    // A clone taken midway finishes the same digest as the original.
    SHA1Context ctx;
    SHA1_Begin(&ctx);
    SHA1_Update(&ctx, bytes("hello "), 6);
    // The 6 bytes so far are less than a block, so the clone has to carry the buffered input as
    // well as the hash state.
    SHA1Context* clone = SHA1_CloneContext(&ctx);
    ASSERT_NE(clone, nullptr);
    SHA1_Update(&ctx, bytes("world"), 5);
    SHA1_Update(clone, bytes("world"), 5);
    unsigned char a[SHA1_LENGTH], b[SHA1_LENGTH];
    // Starts at a value End would not report, so the 0 seen after the refusal must have been
    // stored by the call.
    unsigned length = 99;
    // Too little room: nothing written, length 0, and the context can still finish.
    std::memset(a, 0x5a, sizeof a);
    SHA1_End(&ctx, a, &length, SHA1_LENGTH - 1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(a), 4)), "5a5a5a5a");
    SHA1_End(&ctx, a, &length, SHA1_LENGTH);
    SHA1_End(clone, b, &length, SHA1_LENGTH);
    EXPECT_EQ(std::memcmp(a, b, SHA1_LENGTH), 0);
    // Comparing with the one-shot digest rules out that original and clone agree on the same wrong
    // value.
    EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(a), SHA1_LENGTH)), digestOf("hello world"));
    SHA1_DestroyContext(clone, 1);

    // Refills the buffer so the last check can show that the refused calls left it alone. Empty
    // and null input, and a null digest, are all answered with 1.
    std::memset(a, 0x5a, sizeof a);
    EXPECT_EQ(SHA1_HashBuf(a, bytes("x"), 0), 1);
    EXPECT_EQ(SHA1_HashBuf(a, nullptr, 3), 1);
    EXPECT_EQ(SHA1_HashBuf(nullptr, bytes("x"), 1), 1);
    EXPECT_EQ(SHA1_Hash(a, ""), 1);
    EXPECT_EQ(SHA1_Hash(a, nullptr), 1);
    EXPECT_EQ(hex(std::string(reinterpret_cast<char*>(a), 2)), "5a5a");
}

TEST(SetupkitBase64, AgreesWithPythonBothWays) {
    std::string python =
        "import base64, sys\nfor n in range(0, 70):\n"
        "    print(base64.b64encode(bytes(((i * 37 + n) & 255) for i in "
        "range(n))).decode())\n";
    const std::vector<std::string> expected = lines(capture(VQ_PYTHON " -c " + quote(python)));
    ASSERT_EQ(expected.size(), 70u);
    // Lengths 0 to 69 pass through all three remainders of a 3-byte group. Column -1 turns folding
    // off, so even the 92 characters for 69 bytes stay on one line, as Python prints them.
    for (size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(encode(pattern(n), -1), expected[n]);
        EXPECT_EQ(hex(decode(expected[n])), hex(pattern(n)));
    }
}

TEST(SetupkitBase64, PaddingAndFolding) {
    EXPECT_EQ(encode("a", -1), "YQ==");
    EXPECT_EQ(encode("ab", -1), "YWI=");
    EXPECT_EQ(encode("abc", -1), "YWJj");
    EXPECT_EQ(encode("", 0), "");

    const std::string sixty = pattern(60);
    const std::string flat = encode(sixty, -1);
    ASSERT_EQ(flat.size(), 80u);
    // Column 0 gives a first line of 77 characters; the other 3 of the 80 follow a newline and a
    // blank.
    EXPECT_EQ(encode(sixty, 0), flat.substr(0, 77) + "\n " + flat.substr(77));
    // Starting after "description:: " (14 characters), the first line also ends at column 77.
    const std::string folded = encode(sixty, 14);
    EXPECT_EQ(folded, flat.substr(0, 63) + "\n " + flat.substr(63));
    // Long values fold every 76 characters after the first line.
    const std::string long_flat = encode(pattern(150), -1);
    const std::string long_folded = encode(pattern(150), 0);
    // 150 bytes make 200 characters, split 77, 76 and 47. With its leading blank a full
    // continuation line is also 77 wide.
    EXPECT_EQ(long_folded, long_flat.substr(0, 77) + "\n " + long_flat.substr(77, 76) + "\n " +
                               long_flat.substr(153));
}

TEST(SetupkitBase64, Decoding) {
    const struct {
        const char* text;
        const char* bytes;  // null: refused
    } cases[] = {
        {"", ""},           {"QQ==", "A"},           {"QUI=", "AB"},
        {"QUJD", "ABC"},    {"QUJDRA==", "ABCD"},    {"QU!D", nullptr},  // not of the alphabet
        {"!UJD", nullptr},  {"QUJ!", nullptr},        // the fourth character is checked too
        {"QUJ", nullptr},                             // ends inside a group
        {"QUJDR", nullptr}, {"QU\xc3\x89", nullptr},  // bytes above 127
        {"QU J", nullptr},
    };
    // Empty text is valid and decodes to no bytes, which differs from a refusal: that comes back
    // from decode as "<-1>".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decode(c.text), c.bytes != nullptr ? std::string(c.bytes) : "<-1>");
    }
    // Python refuses what is refused here.
    EXPECT_NE(vqtest::exitCode(VQ_PYTHON " -c 'import base64; base64.b64decode(\"QUJ!\", "
                                         "validate=True)' 2>/dev/null"),
              0);
}

TEST(SetupkitPasswordHash, StoredFormIsWhatSlappasswdWrites) {
    const char* passwords[] = {"secret", "a much longer pass phrase with blanks", "p\xc3\xa4sswort",
                               "x"};
    for (const char* password : passwords) {
        SCOPED_TRACE(password);
        // The result is the caller's and is released with free, which the Text handle does.
        Text stored(sha1_pw_enc(password));
        ASSERT_TRUE(stored);
        // 20 digest bytes are 7 base64 groups, the last one padded, so 7 * 4 = 28 characters
        // without a "{SHA}" prefix.
        EXPECT_EQ(std::strlen(stored.get()), 28u);
        EXPECT_EQ("{SHA}" + std::string(stored.get()),
                  vqtest::captureLine("/usr/sbin/slappasswd -h '{SHA}' -s " + quote(password)));
        EXPECT_EQ(sha1_pw_cmp(password, stored.get()), 0);
        // The setup wrapper takes the stored form first and the password second, the reverse of
        // sha1_pw_cmp. Swapped arguments do not match, as checked below.
        EXPECT_EQ(setupSHA1_pw_cmp(stored.get(), password), 0);
        EXPECT_NE(sha1_pw_cmp("wrong", stored.get()), 0);
        EXPECT_NE(setupSHA1_pw_cmp(password, stored.get()), 0);
        Text wrapped(setupSHA1_pw_enc(password));
        EXPECT_STREQ(wrapped.get(), stored.get());
    }
}

TEST(SetupkitPasswordHash, Refusals) {
    Text stored(sha1_pw_enc("secret"));
    EXPECT_EQ(sha1_pw_enc(""), nullptr);
    EXPECT_EQ(sha1_pw_enc(nullptr), nullptr);
    EXPECT_EQ(sha1_pw_cmp("", stored.get()), 1);
    EXPECT_EQ(sha1_pw_cmp(nullptr, stored.get()), 1);
    EXPECT_EQ(sha1_pw_cmp("secret", nullptr), 1);
    // Each stored value from here on fails by its shape, not by a differing digest: 30 characters
    // is not a whole number of groups, "QUJD" decodes properly but to 3 bytes instead of 20, and
    // "!" and "{" are outside the alphabet.
    EXPECT_EQ(sha1_pw_cmp("secret", (std::string(stored.get()) + "AA").c_str()), 1);  // 30
    EXPECT_EQ(sha1_pw_cmp("secret", "QUJD"), 1);                                      // 3 bytes
    EXPECT_EQ(sha1_pw_cmp("secret", "!!!!"), 1);
    // The prefixed form is not the stored form.
    EXPECT_EQ(sha1_pw_cmp("secret", (std::string("{SHA}") + stored.get()).c_str()), 1);
}

TEST(SetupkitBase64, WrappersPassThrough) {
    char out[16];
    // The wrappers keep the argument order and the return values of the functions they wrap: 4
    // characters out, then 3 bytes back.
    EXPECT_EQ(setupBase64_Encode(bytes("abc"), out, 3, -1), 4);
    EXPECT_STREQ(out, "YWJj");
    unsigned char back[8];
    EXPECT_EQ(setupBase64_decode("YWJj", back), 3);
    EXPECT_EQ(std::memcmp(back, "abc", 3), 0);
}

}  // namespace
