// Encoding checked byte for byte against independent encoders (pyasn1's DER encoder, OpenSSL's
// for integers): primitives at their boundaries, long-form lengths, bit strings, nesting past the
// inline frames, context tags, and whole LDAP requests as the library builds them.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "ber_test_util.h"
#include "lber.h"
#include "lber_int.h"

using bertest::fromHex;
using bertest::toHex;
using bertest::written;

namespace {

// Gives tag literals their proper type. ber_printf is variadic, so the compiler does not convert
// an int argument to the width the callee reads for a tag.
constexpr ber_tag_t tg(unsigned v) {
    return static_cast<ber_tag_t>(v);
}

// Byte i is i * 7 mod 256, so it starts 00 07 0e 15 and runs through all 256 values before
// repeating; a lost or shifted byte is visible. It contains zero bytes, so callers pass its length
// and do not treat it as a C string.
std::string pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7) & 0xff);
    return s;
}

using Builder = std::function<int(BerElement*)>;

// The name is the key under which the peer reports its bytes, so both sides must spell it alike.
// The builder returns a negative number on failure.
struct Case {
    std::string name;
    Builder build;
};

// Each call builds the list anew. The "seq_" and "set_" prefixes carry meaning: the test without
// DER selects its cases by them.
std::vector<Case> cases() {
    std::vector<Case> out;
    // The values sit where the content gains a byte. 127 is 7f, but 128 needs 00 80 to stay
    // positive; -128 is 80, and -129 needs ff 7f. The lambda captures n by value because it runs
    // after the loop has ended.
    for (int n : {0, 127, 128, 255, 256, -1, -128, -129, 32767, 32768, -32768, -32769, 8388607,
                  8388608, INT_MAX, INT_MIN})
        out.push_back(
            {"int_" + std::to_string(n), [n](BerElement* b) { return ber_printf(b, "i", n); }});
    out.push_back({"enum_10", [](BerElement* b) { return ber_printf(b, "e", 10); }});
    // Any nonzero argument means true, but DER allows only ff as the content, so the 7 must not
    // reach the output.
    out.push_back({"bool_true", [](BerElement* b) { return ber_printf(b, "b", 7); }});
    out.push_back({"bool_false", [](BerElement* b) { return ber_printf(b, "b", 0); }});
    out.push_back({"null", [](BerElement* b) { return ber_printf(b, "n"); }});
    // The sizes straddle each change of length form: 127 is 7f, 128 is 81 80, 256 is 82 01 00 and
    // 65536 is 83 01 00 00.
    for (size_t n : {0, 1, 127, 128, 255, 256, 65535, 65536})
        out.push_back({"ostr_" + std::to_string(n), [n](BerElement* b) {
                           const std::string s = pattern(n);
                           return ber_printf(b, "o", s.data(), static_cast<ber_len_t>(s.size()));
                       }});
    out.push_back({"bits_0", [](BerElement* b) { return ber_printf(b, "B", "", tg(0)); }});
    out.push_back({"bits_1", [](BerElement* b) { return ber_printf(b, "B", "\x80", tg(1)); }});
    out.push_back({"bits_8", [](BerElement* b) { return ber_printf(b, "B", "\xa5", tg(8)); }});
    // "B" takes a count of bits, not bytes. Twelve bits fill two bytes with 4 unused, giving 03 03
    // 04 ab c0.
    out.push_back(
        {"bits_12", [](BerElement* b) { return ber_printf(b, "B", "\xab\xc0", tg(12)); }});
    out.push_back({"seq_empty", [](BerElement* b) { return ber_printf(b, "{}"); }});
    out.push_back({"set_empty", [](BerElement* b) { return ber_printf(b, "[]"); }});
    out.push_back({"seq_depth_12",
                   [](BerElement* b) { return ber_printf(b, "{{{{{{{{{{{{i}}}}}}}}}}}}", 1); }});
    // One frame past the eight inline ones. The string takes 203 bytes with its header, so each of
    // the nine lengths, from 203 to 227, needs the 81 form and a three-byte header.
    out.push_back({"seq_depth_9_long", [](BerElement* b) {
                       return ber_printf(b, "{{{{{{{{{s}}}}}}}}}", std::string(200, 'x').c_str());
                   }});
    // Forty strings of 9 characters take 11 bytes each, 440 in all, so the header is 30 82 01 b8.
    out.push_back({"seq_big", [](BerElement* b) {
                       if (ber_start_seq(b, LBER_DEFAULT) != 0) return -1;
                       for (int i = 0; i < 40; ++i) {
                           char v[16];
                           std::snprintf(v, sizeof v, "value-%03d", i);
                           if (ber_put_string(b, v, LBER_DEFAULT) < 0) return -1;
                       }
                       return ber_put_seq(b);
                   }});
    // A "t" tag applies to the next item only. a0 replaces the inner sequence's tag, and both
    // integers keep 02: 30 08 a0 03 020101 020102.
    out.push_back(
        {"ctx_tag_once", [](BerElement* b) { return ber_printf(b, "{t{i}i}", tg(0xa0), 1, 2); }});
    out.push_back({"ctx_prim_tags", [](BerElement* b) {
                       return ber_printf(b, "{titsi}", tg(0x81), 3, tg(0x82), "abc", 4);
                   }});
    // The tag value holds its identifier bytes in order, so the output starts 9f 81 48 and
    // continues with length 01 and content 05.
    out.push_back({"high_tag", [](BerElement* b) { return ber_put_int(b, 5, tg(0x9f8148)); }});
    // A search request (0x63) whose filter nests and (a0), equality (a3), presence (87), or (a1),
    // substrings (a4) and not (a2), followed by a control under a second a0. The format letters
    // and arguments must stay in step, as the compiler cannot check them. The control value ends
    // in a zero byte, so its length 7 is passed explicitly.
    out.push_back({"ldap_search", [](BerElement* b) {
                       const char* attrs[] = {"cn", "mail", nullptr};
                       return ber_printf(
                           b, "{it{seeiibt{t{ss}tst{t{s{tststs}}}t{t{ss}}}{v}}t{{sbo}}}", 5,
                           tg(0x63), "dc=example,dc=com", 2, 0, 100, 30, 0, tg(0xa0), tg(0xa3),
                           "objectClass", "person", tg(0x87), "cn", tg(0xa1), tg(0xa4), "cn",
                           tg(0x80), "a", tg(0x81), "b", tg(0x82), "c", tg(0xa2), tg(0xa3), "uid",
                           "x*y", attrs, tg(0xa0), "1.2.840.113556.1.4.319", 1,
                           "\x30\x05\x02\x01\x0a\x04\x00", static_cast<ber_len_t>(7));
                   }});
    // An add request (0x68). "V" takes an array of berval pointers ended by a null and writes each
    // value by its stored length.
    out.push_back({"ldap_add", [](BerElement* b) {
                       berval v1{3, const_cast<char*>("new")};
                       berval v2{6, const_cast<char*>("person")};
                       berval v3{3, const_cast<char*>("top")};
                       berval* cn[] = {&v1, nullptr};
                       berval* oc[] = {&v2, &v3, nullptr};
                       return ber_printf(b, "{it{s{{s[V]}{s[V]}}}}", 9, tg(0x68), "cn=new,dc=x",
                                         "cn", cn, "objectClass", oc);
                   }});
    return out;
}

// Failures come back as marker text that matches no hex string, so the comparison fails under the
// case's name. The element is freed after a failed build too.
std::string encode(const Case& c, int options) {
    BerElement* ber = ber_alloc_t(options);
    if (!ber) return "<no element>";
    const int rc = c.build(ber);
    std::string bytes = rc < 0 ? "<failed>" : written(ber);
    ber_free(ber, 1);
    return bytes;
}

}  // namespace

TEST(BerEncode, MatchesIndependentDerEncoders) {
    const auto peer = bertest::runPeer("encode");
    ASSERT_FALSE(peer.empty()) << "the pyasn1 peer did not run";
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        auto it = peer.find(c.name);
        // This check has to be fatal, since the next line dereferences the iterator.
        ASSERT_NE(it, peer.end());
        EXPECT_EQ(toHex(encode(c, LBER_USE_DER)), it->second[0]);
    }
}

TEST(BerEncode, WithoutDerEveryConstructedLengthTakesFiveBytes) {
    // The same structures without the DER bit, read back by pyasn1's BER decoder and re-encoded
    // in DER, give exactly our DER bytes: the contents stayed in place at every depth.
    std::string input;
    std::vector<std::string> names;
    for (const Case& c : cases()) {
        // `rfind(prefix, 0)` tests only position 0, so it means "starts with". Primitive cases are
        // left out because the DER bit matters here for constructed lengths.
        if (c.name.rfind("seq_", 0) != 0 && c.name.rfind("set_", 0) != 0 &&
            c.name != "ctx_tag_once")
            continue;
        input += c.name + " " + toHex(encode(c, 0)) + "\n";
        names.push_back(c.name);
    }
    const std::string file = ::testing::TempDir() + "ber_long_form.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(input.c_str(), f);
    std::fclose(f);
    const auto peer = bertest::runPeer("decode < " + file);
    // Equal counts show that the peer returned a result for every line sent. The loop below can
    // then skip absent names, which are the cases filtered out above.
    ASSERT_EQ(peer.size(), names.size());
    for (const Case& c : cases()) {
        if (!peer.count(c.name)) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peer.at(c.name)[0], toHex(encode(c, LBER_USE_DER)));
    }
    EXPECT_EQ(toHex(encode({"", [](BerElement* b) { return ber_printf(b, "{}"); }}, 0)),
              "308400000000");
    // The outer length is 9: the inner header's 6 bytes plus the integer's 3.
    EXPECT_EQ(toHex(encode({"", [](BerElement* b) { return ber_printf(b, "{{i}}", 1); }}, 0)),
              "308400000009"
              "308400000003"
              "020101");
}

TEST(BerEncode, ResultsCountTheItemsBytes) {
    BerElement* ber = der_alloc();
    ASSERT_NE(ber, nullptr);
    EXPECT_EQ(ber_printf(ber, ""), 0);
    EXPECT_EQ(ber_printf(ber, "{"), 0);
    EXPECT_EQ(ber_printf(ber, "i", 128), 4);
    // The tag writes nothing yet and stays pending across calls; the next ber_printf uses it, so
    // "ab" goes out as 80 02 61 62.
    EXPECT_EQ(ber_printf(ber, "t", tg(0x80)), 0);
    EXPECT_EQ(ber_printf(ber, "s", "ab"), 4);
    // Null and empty arrays write nothing and leave the running result alone.
    EXPECT_EQ(ber_printf(ber, "iv", 1, static_cast<char**>(nullptr)), 3);
    const char* none[] = {nullptr};
    EXPECT_EQ(ber_printf(ber, "nv", none), 2);
    // Closing the frame returns the whole sequence: a 2-byte header and 13 content bytes (0d).
    EXPECT_EQ(ber_printf(ber, "}"), 2 + 4 + 4 + 3 + 2);
    EXPECT_EQ(toHex(written(ber)),
              "300d"
              "02020080"
              "80026162"
              "020101"
              "0500");
    ber_free(ber, 1);
}

TEST(BerEncode, UnknownLetterIsReportedAndFails) {
    BerElement* ber = der_alloc();
    ASSERT_NE(ber, nullptr);
    ::testing::internal::CaptureStderr();
    // Processing stops at "q", so the second integer is never written.
    EXPECT_EQ(ber_printf(ber, "iqi", 1, 2), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "unknown fmt q\n");
    // What came before the bad letter stays written.
    EXPECT_EQ(toHex(written(ber)), "020101");
    ber_free(ber, 1);
}

TEST(BerEncode, FramesSurviveBufferGrowthOutOfTheInlineArea) {
    // Twenty frames deep (twelve of them allocated) with contents crossing the inline 1,024
    // bytes at the innermost level: the buffer moves while frames are open.
    BerElement* ber = der_alloc();
    ASSERT_NE(ber, nullptr);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(ber_start_seq(ber, LBER_DEFAULT), 0);
    const std::string big = pattern(3000);
    // 3,000 is 0bb8, so the string's header is 04 82 0b b8, and those 4 bytes make 3,004.
    ASSERT_EQ(ber_put_ostring(ber, big.data(), static_cast<ber_len_t>(big.size()), LBER_DEFAULT),
              3004);
    int total = 0;
    for (int i = 0; i < 20; ++i) total = ber_put_seq(ber);
    std::string expect = "\x04\x82\x0b\xb8" + big;
    // The expected bytes are built from the inside out. Each layer adds the 4 bytes 30 82 hi lo,
    // the first holding 3,004 (0bbc), and the final size is 3,084. Two length bytes suffice at
    // every depth.
    for (int i = 0; i < 20; ++i) {
        const size_t n = expect.size();
        expect = std::string("\x30\x82", 2) + static_cast<char>(n >> 8) +
                 static_cast<char>(n & 0xff) + expect;
    }
    EXPECT_EQ(total, static_cast<int>(expect.size()));
    EXPECT_EQ(written(ber), expect);
    ber_free(ber, 1);
}

TEST(BerEncode, RawWritesGoToTheInnermostFrameUnlessAskedOtherwise) {
    BerElement* ber = der_alloc();
    ASSERT_NE(ber, nullptr);
    ASSERT_EQ(ber_start_seq(ber, LBER_DEFAULT), 0);
    EXPECT_EQ(ber_write(ber, "\x05\x00", 2, 0), 2);
    EXPECT_EQ(ber_put_seq(ber), 4);
    // The last argument 1 asks to bypass the frames. The sequence is already closed, so these
    // bytes follow it and its length stays 2.
    EXPECT_EQ(ber_write(ber, "\x01\x01\xff", 3, 1), 3);
    EXPECT_EQ(toHex(written(ber)), "300205000101ff");
    ber_free(ber, 1);
}
