// Decoding: vectors built by pyasn1 read back with the formats the library uses, the readers'
// edge cases, array growth, and hostile input that must fail cleanly without over-reading,
// allocating what a length claims, or leaking what a failing ber_scanf had allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ber_test_util.h"
#include "lber.h"

using bertest::AllocLog;
using bertest::fromHex;
using bertest::toHex;

namespace {

// Checks the BER readers against encodings made by another implementation and against hand-written
// bytes. The fixture installs AllocLog's allocation functions for each test, so that tests can
// inspect the sizes of reallocations and the largest request. Inputs come in two kinds with
// different owners: element() and hex() register what they create, and TearDown frees it, while
// vectorElement() hands its element to the test. Values that ber_scanf allocates belong to the
// test on success and must be null again on failure.
class BerDecode : public ::testing::Test {
  protected:
    // The log is static and shared by the tests, so it is cleared here; otherwise sizes from an
    // earlier test would count in this one.
    void SetUp() override {
        lber_memalloc_fns fns = AllocLog::fns();
        ASSERT_EQ(ber_set_option(nullptr, LBER_OPT_MEMALLOC_FN_PTRS, &fns), 0);
        AllocLog::largest = 0;
        AllocLog::reallocs.clear();
    }
    // A zeroed table replaces the logging functions before the elements are freed, so the hooks do
    // not stay installed after the test.
    void TearDown() override {
        lber_memalloc_fns none{};
        ber_set_option(nullptr, LBER_OPT_MEMALLOC_FN_PTRS, &none);
        for (BerElement* b : elements_) ber_free(b, 1);
    }
    // An element reading exactly these bytes (copied, so reads past them are ASan errors).
    BerElement* element(const std::string& bytes) {
        berval bv{static_cast<ber_len_t>(bytes.size()), const_cast<char*>(bytes.data())};
        BerElement* b = ber_init(&bv);
        // Registered for TearDown, so a test must not free an element obtained here or from hex().
        elements_.push_back(b);
        return b;
    }
    BerElement* hex(const std::string& h) { return element(fromHex(h)); }
    std::vector<BerElement*> elements_;
};

// Building a std::string from a null pointer is undefined, so a missing value becomes a visible
// word and shows up as a failed comparison.
std::string text(const char* s) {
    return s ? s : "<null>";
}

// The static local runs the peer once per process; later calls reuse the same rows.
const std::map<std::string, std::vector<std::string>>& vectors() {
    static const auto kRows = bertest::runPeer("vectors");
    return kRows;
}

// A row holds the encoding in hex first and the expected fields after it. An unknown name gives
// null and leaves *fields alone. The element is not registered with the fixture, so the caller
// frees it.
BerElement* vectorElement(const std::string& name, std::vector<std::string>* fields) {
    const auto& rows = vectors();
    auto it = rows.find(name);
    if (it == rows.end()) return nullptr;
    *fields = std::vector<std::string>(it->second.begin() + 1, it->second.end());
    const std::string bytes = fromHex(it->second[0]);
    berval bv{static_cast<ber_len_t>(bytes.size()), const_cast<char*>(bytes.data())};
    return ber_init(&bv);
}

}  // namespace

TEST_F(BerDecode, PeerVectorsReadWithTheLibrarysFormats) {
    // An assertion, because without rows every lookup below would fail with a less telling
    // message.
    ASSERT_FALSE(vectors().empty()) << "the pyasn1 peer did not run";
    std::vector<std::string> f;

    {  // LDAPResult of a bind response
        BerElement* ber = vectorElement("bind_response", &f);
        ASSERT_NE(ber, nullptr);
        ber_int_t id = 0, code = 0;
        ber_tag_t tag = 0;
        char *matched = nullptr, *msg = nullptr;
        // "t" stores the tag of the operation without consuming it, and the "{" after it then
        // enters that operation.
        EXPECT_NE(ber_scanf(ber, "{it{eaa}}", &id, &tag, &code, &matched, &msg), LBER_ERROR);
        EXPECT_EQ(std::to_string(id), f[0]);
        EXPECT_EQ(std::to_string(tag), f[1]);
        EXPECT_EQ(std::to_string(code), f[2]);
        EXPECT_EQ(toHex(text(matched)), f[3]);
        EXPECT_EQ(toHex(text(msg)), f[4]);
        // ber_scanf allocated these two, and ber_free on the element does not release them.
        std::free(matched);
        std::free(msg);
        ber_free(ber, 1);
    }
    {  // search entry: attributes walked element by element, values as bervals
        BerElement* ber = vectorElement("search_entry", &f);
        ASSERT_NE(ber, nullptr);
        ber_int_t id = 0;
        char* dn = nullptr;
        // The two open braces are left unmatched on purpose: reading stops after the dn, with the
        // attribute list next in line for the element walk.
        ASSERT_NE(ber_scanf(ber, "{i{a", &id, &dn), LBER_ERROR);
        EXPECT_EQ(std::to_string(id), f[0]);
        EXPECT_EQ(toHex(text(dn)), f[1]);
        std::free(dn);
        std::vector<std::string> got;
        ber_len_t len;
        char* last;
        for (ber_tag_t t = ber_first_element(ber, &len, &last); t != LBER_END_OF_SEQORSET;
             t = ber_next_element(ber, &len, last)) {
            // An error differs from the end mark too, so without this assertion a broken element
            // would keep the loop going.
            ASSERT_NE(t, LBER_ERROR);
            char* attr = nullptr;
            berval** vals = nullptr;
            ASSERT_NE(ber_scanf(ber, "{a[V]}", &attr, &vals), LBER_ERROR);
            std::string row = toHex(attr) + ":";
            // vals is tested for null first, because an attribute with an empty set of values
            // yields no array.
            for (size_t i = 0; vals && vals[i]; ++i) {
                EXPECT_EQ(vals[i]->bv_val[vals[i]->bv_len], '\0');  // the uncounted NUL
                const std::string v = toHex(std::string(vals[i]->bv_val, vals[i]->bv_len));
                // An empty value is written as "-" so that it differs from having no value:
                // attribute "x" with the values "" and "a" gives "78:-,61".
                row += (i ? "," : "") + (v.empty() ? std::string("-") : v);
            }
            got.push_back(row);
            std::free(attr);
            ber_bvecfree(vals);
        }
        EXPECT_EQ(got, std::vector<std::string>(f.begin() + 2, f.end()));
        ber_free(ber, 1);
    }
    {  // search references: "{v}" enters the sequence itself
        BerElement* ber = vectorElement("search_reference", &f);
        ASSERT_NE(ber, nullptr);
        ber_int_t id = 0;
        ber_tag_t tag = 0;
        char** refs = nullptr;
        // A successful ber_scanf returns a tag. 0x73 is 0x60 plus 19, the constructed application
        // tag that LDAP gives to search references.
        EXPECT_EQ(ber_scanf(ber, "{it{v}}", &id, &tag, &refs), 0x73u);
        ASSERT_NE(refs, nullptr);
        EXPECT_EQ(toHex(text(refs[0])), f[1]);
        EXPECT_EQ(toHex(text(refs[1])), f[2]);
        EXPECT_EQ(refs[2], nullptr);
        ber_svecfree(refs);
        ber_free(ber, 1);
    }
    {  // an empty sequence gives a null array and succeeds
        BerElement* ber = vectorElement("empty_reference", &f);
        ASSERT_NE(ber, nullptr);
        ber_int_t id = 0;
        ber_tag_t tag = 0;
        // Starts as a non-null pointer, so the null seen afterwards proves that ber_scanf stored
        // it.
        char** refs = reinterpret_cast<char**>(&id);
        EXPECT_NE(ber_scanf(ber, "{it{v}}", &id, &tag, &refs), LBER_ERROR);
        EXPECT_EQ(refs, nullptr);
        ber_free(ber, 1);
    }
    {  // a control: binary value with NULs inside keeps its length
        BerElement* ber = vectorElement("control", &f);
        ASSERT_NE(ber, nullptr);
        char* oid = nullptr;
        ber_int_t critical = 0;
        berval value{};
        EXPECT_NE(ber_scanf(ber, "{abo}", &oid, &critical, &value), LBER_ERROR);
        EXPECT_EQ(toHex(text(oid)), f[0]);
        EXPECT_EQ(critical != 0 ? "1" : "0", f[1]);
        // The string is built from pointer and length, since a C string would end at the first NUL
        // inside the value.
        EXPECT_EQ(toHex(std::string(value.bv_val, value.bv_len)), f[2]);
        std::free(oid);
        std::free(value.bv_val);
        ber_free(ber, 1);
    }
    {  // integers at the boundaries, including pyasn1's non-minimal negative forms
        BerElement* ber = vectorElement("integers", &f);
        ASSERT_NE(ber, nullptr);
        ber_len_t len;
        // Consumes only the header of the sequence, so the integers inside can then be read one by
        // one.
        ASSERT_EQ(ber_skip_tag(ber, &len), LBER_SEQUENCE);
        for (const std::string& want : f) {
            ber_int_t v = 0;
            EXPECT_EQ(ber_get_int(ber, &v), LBER_INTEGER);
            EXPECT_EQ(std::to_string(v), want);
        }
        ber_free(ber, 1);
    }
    {
        BerElement* ber = vectorElement("bits_12", &f);
        ASSERT_NE(ber, nullptr);
        char* bits = nullptr;
        ber_len_t n = 0;
        EXPECT_EQ(ber_scanf(ber, "B", &bits, &n), LBER_BITSTRING);
        EXPECT_EQ(std::to_string(n), f[0]);
        // Two bytes are compared, which is right for bit counts from 9 to 16; a vector with
        // another count would need another length here.
        EXPECT_EQ(toHex(std::string(bits, 2)), f[1]);
        std::free(bits);
        ber_free(ber, 1);
    }
    {
        BerElement* ber = vectorElement("high_tag", &f);
        ASSERT_NE(ber, nullptr);
        ber_tag_t tag = 0;
        ber_int_t v = 0;
        // The low five bits of 0x9f are all ones, so the tag number follows in groups of seven
        // bits: 0x81 gives 1 and continues, 0x48 gives 72, and 1 * 128 + 72 is 200. Peeking
        // consumes nothing, so the next read sees the same tag.
        EXPECT_EQ(ber_peek_tag(ber, &tag), 0x9f8148u);
        // ber_get_int returns whatever tag it met and does not insist on LBER_INTEGER, which is
        // how implicitly tagged integers can be read.
        EXPECT_EQ(ber_get_int(ber, &v), 0x9f8148u);
        EXPECT_EQ(std::to_string(v), f[1]);
        ber_free(ber, 1);
    }
}

TEST_F(BerDecode, ValueArraysGrowAsDocumented) {
    std::vector<std::string> f;
    BerElement* ber = vectorElement("many_values", &f);
    ASSERT_NE(ber, nullptr);
    char* attr = nullptr;
    berval** vals = nullptr;
    // Cleared right before the call under test, so that only its own reallocations are compared.
    AllocLog::reallocs.clear();
    ASSERT_NE(ber_scanf(ber, "{a[V]}", &attr, &vals), LBER_ERROR);
    // 2 slots for the first value, then one more for each further value.
    std::vector<size_t> slots;
    // The log holds byte sizes, so dividing by the pointer size gives slots.
    for (size_t n : AllocLog::reallocs) slots.push_back(n / sizeof(berval*));
    std::vector<size_t> want{2};
    // f holds the attribute name and then the values, so f.size() equals the number of values plus
    // one for the final null. Three values make f.size() 4 and the expected sizes 2, 3, 4.
    for (size_t k = 3; k <= f.size(); ++k) want.push_back(k);
    EXPECT_EQ(slots, want);
    // bv_val is read here as a C string, which works only while the vector's values contain no
    // NUL.
    for (size_t i = 1; i < f.size(); ++i) EXPECT_EQ(toHex(vals[i - 1]->bv_val), f[i]);
    std::free(attr);
    ber_bvecfree(vals);
    ber_free(ber, 1);

    // Texts: 16 slots up to 15 texts, doubled to 32 before the sixteenth.
    for (size_t count : {15u, 16u}) {
        std::string body;
        // Each text takes three bytes: tag, length 1 and one letter. Sixteen of them make 48
        // bytes, below 128, so the sequence length fits the single byte written on the next line.
        for (size_t i = 0; i < count; ++i) body += std::string("\x04\x01", 2) + char('a' + i);
        BerElement* texts = element(std::string("\x30", 1) + char(body.size()) + body);
        char** v = nullptr;
        AllocLog::reallocs.clear();
        ASSERT_NE(ber_scanf(texts, "{v}", &v), LBER_ERROR);
        // Fifteen texts and the closing null fill 16 slots exactly; a sixteenth text needs a
        // seventeenth slot and so brings the second reallocation.
        std::vector<size_t> want_text{16 * sizeof(char*)};
        if (count == 16) want_text.push_back(32 * sizeof(char*));
        EXPECT_EQ(AllocLog::reallocs, want_text);
        EXPECT_EQ(std::string(v[count - 1]), std::string(1, char('a' + count - 1)));
        EXPECT_EQ(v[count], nullptr);
        ber_svecfree(v);
    }
}

TEST_F(BerDecode, ReaderEdgeCases) {
    // Tag bytes are returned as they stand, packed into one number, not decoded to the tag number.
    EXPECT_EQ(ber_get_tag(hex("1f8101")), 0x1f8101u);
    EXPECT_EQ(ber_get_tag(hex("1f818181")), LBER_ERROR);    // fourth byte still continues
    EXPECT_EQ(ber_get_tag(hex("1f81818101")), LBER_ERROR);  // five tag bytes
    ber_len_t len = 0;
    EXPECT_EQ(ber_skip_tag(hex("04850000000001"), &len), LBER_ERROR);  // five length bytes
    // Four length bytes are the most accepted, and leading zeros are allowed, so 00000001 reads as
    // 1.
    EXPECT_EQ(ber_skip_tag(hex("04840000000161"), &len), LBER_OCTETSTRING);
    EXPECT_EQ(len, 1u);
    ber_int_t v = 0;
    // The length is 5, which is too long for a ber_int_t even though the value itself is 1.
    EXPECT_EQ(ber_get_int(hex("02050000000001"), &v), LBER_ERROR);
    // The top bit of the first content byte is the sign, so a single ff is -1 and not 255.
    EXPECT_EQ(ber_get_int(hex("0201ff"), &v), LBER_INTEGER);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(ber_get_int(hex("020480000000"), &v), LBER_INTEGER);
    EXPECT_EQ(v, INT32_MIN);
    EXPECT_EQ(ber_get_int(hex("0205ff80000000"), &v), LBER_ERROR);  // more than 4 bytes
    // An integer without content bytes is accepted and reads as zero.
    EXPECT_EQ(ber_get_int(hex("0200"), &v), LBER_INTEGER);
    EXPECT_EQ(v, 0);
    // A boolean of two content bytes is accepted, and the value comes from both: 00 01 gives 1.
    EXPECT_EQ(ber_get_boolean(hex("01020001"), &v), LBER_BOOLEAN);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(ber_get_null(hex("0500")), LBER_NULL);
    // A null must have length 0; one content byte makes it an error.
    EXPECT_EQ(ber_get_null(hex("050100")), LBER_ERROR);

    char* last = nullptr;
    BerElement* empty = hex("3000");
    // An empty sequence reports its end at once, so a walk over it runs no iteration.
    EXPECT_EQ(ber_first_element(empty, &len, &last), LBER_END_OF_SEQORSET);

    char buf[5];
    // size goes in as the capacity of the buffer and comes out as the length of the string, so it
    // has to be set again before each call.
    ber_len_t size = sizeof buf;
    // Four characters and the terminating NUL fill the five bytes exactly.
    EXPECT_EQ(ber_get_stringb(hex("040461626364"), buf, &size), LBER_OCTETSTRING);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buf, "abcd");
    size = sizeof buf;
    // Five characters would need a sixth byte for the NUL, so the call fails instead of
    // truncating.
    EXPECT_EQ(ber_get_stringb(hex("04056162636465"), buf, &size), LBER_ERROR);
    size = 0;
    // Even an empty string needs one byte for its NUL, so a capacity of 0 fails.
    EXPECT_EQ(ber_get_stringb(hex("0400"), buf, &size), LBER_ERROR);

    BerElement* two = hex("04026162");
    char out[4] = {};
    // ber_read works on raw bytes and knows no elements: the four bytes 04 02 61 62 come out as 3,
    // then 1, then 0.
    EXPECT_EQ(ber_read(two, out, 3), 3);
    EXPECT_EQ(ber_read(two, out, 3), 1);  // only what remains
    EXPECT_EQ(ber_read(two, out, 3), 0);

    char* unused = nullptr;
    ::testing::internal::CaptureStderr();
    // "a" succeeds and allocates an empty string before the unknown letter "q" fails the call,
    // which brings the clean-up into play.
    EXPECT_EQ(ber_scanf(hex("0400"), "aq", &unused), LBER_ERROR);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "unknown fmt q\n");
    EXPECT_EQ(unused, nullptr);  // freed again by the failure

    // The indefinite form reads as length 0, and nothing beyond the element is touched.
    EXPECT_EQ(ber_skip_tag(hex("3080"), &len), LBER_SEQUENCE);
    EXPECT_EQ(len, 0u);
}

TEST_F(BerDecode, FailingScanfFreesEverythingAndNullsPointers) {
    // Two strings in a sequence with the second one missing.
    char *a = nullptr, *b = nullptr;
    // The sequence holds exactly the three bytes of the first string, so the second "a" finds
    // nothing left.
    EXPECT_EQ(ber_scanf(hex("3003040161"), "{aa}", &a, &b), LBER_ERROR);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);

    // Every allocating letter before a failing one, and a failing array letter itself.
    char* s = nullptr;
    berval o{};
    berval* O = nullptr;
    char* bits = nullptr;
    ber_len_t nbits = 0;
    char** v = nullptr;
    berval** V = nullptr;
    // These bytes satisfy the letters a, o, O, B and {v} in turn, so each has allocated something
    // by the time {V} fails. The bit string has one data byte with 7 unused bits, which leaves 1
    // bit.
    const std::string good =
        "040161"
        "040162"
        "040163"
        "03020780"
        "3006040178040179";
    // V: second value announces more bytes than remain.
    BerElement* ber = hex(good +
                          "3006"
                          "040178"
                          "0405"
                          "79");
    // The last sequence holds a complete value "x" and then a string that claims 5 bytes with only
    // 1 present, so the failure comes when the array already has an entry.
    EXPECT_EQ(ber_scanf(ber, "aoOB{v}{V}", &s, &o, &O, &bits, &nbits, &v, &V), LBER_ERROR);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(o.bv_val, nullptr);
    // The length is reset together with the pointer, so a failed berval does not keep a stale
    // size.
    EXPECT_EQ(o.bv_len, 0u);
    EXPECT_EQ(O, nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(V, nullptr);
    // Leaks would be reported by the leak checker at exit.
}

TEST_F(BerDecode, HostileInputFailsWithoutLargeAllocations) {
    struct Hostile {
        const char* what;
        const char* hex;
    };
    // Each row breaks one rule of the encoding; the name goes into the trace, so a failure tells
    // which input caused it.
    const Hostile inputs[] = {
        {"empty", ""},
        {"tag only", "30"},
        {"truncated long length", "048201"},
        {"truncated four-byte length", "3084000000"},
        {"length beyond the data", "040a6162"},
        {"4 GiB string", "0484ffffffff61"},
        {"4 GiB sequence", "3084ffffffff020101"},
        {"five length bytes", "0485000000000161"},
        {"six tag bytes", "1f8181818181010100"},
        {"unused bits above 7", "03020800"},
        {"unused bits without data", "030103"},
        {"integer of five bytes", "02050102030405"},
        {"element overruns its sequence", "3003040561626364653003040161"},
        {"second element overruns", "3006040161040461626364"},
        {"nested overrun", "30053003040461"},
        {"indefinite inside definite",
         "30020480"
         "040161"},
        {"deeply nested truncation", "3010300e300c300a30083006300430023000"},
    };
    // A format added here also needs its own branch in the chain of calls below; without one
    // nothing is read and rc keeps its initial error.
    const char* formats[] = {
        "a",      "o",         "O",           "B",    "i",    "b",
        "x",      "n",         "{v}",         "{V}",  "{a}",  "{aa}",
        "{a{V}}", "{it{eaa}}", "{a{{a[V]}}}", "{xx}", "T{o}", "{{{{{{{{{a}}}}}}}}}"};
    // Every input meets every format, 17 times 18 or 306 pairs, and each pair starts with a fresh
    // element and fresh arguments.
    for (const Hostile& h : inputs) {
        for (const char* fmt : formats) {
            SCOPED_TRACE(std::string(h.what) + " with " + fmt);
            BerElement* ber = hex(h.hex);
            // Each letter gets a distinct, zeroed argument slot of the right kind.
            char* a[4] = {};
            berval o{};
            berval* O = nullptr;
            ber_len_t n = 0;
            ber_int_t i[3] = {};
            ber_tag_t t = 0;
            char** v = nullptr;
            berval** V = nullptr;
            ber_tag_t rc = LBER_ERROR;
            const std::string f = fmt;
            // The arguments are variadic and unchecked, so every format needs a call whose
            // pointers match its letters; one shared call could not supply them all.
            if (f == "a") rc = ber_scanf(ber, fmt, &a[0]);
            if (f == "o") rc = ber_scanf(ber, fmt, &o);
            if (f == "O") rc = ber_scanf(ber, fmt, &O);
            if (f == "B") rc = ber_scanf(ber, fmt, &a[0], &n);
            if (f == "i" || f == "b") rc = ber_scanf(ber, fmt, &i[0]);
            if (f == "x" || f == "n" || f == "{xx}") rc = ber_scanf(ber, fmt);
            if (f == "{v}") rc = ber_scanf(ber, fmt, &v);
            if (f == "{V}") rc = ber_scanf(ber, fmt, &V);
            if (f == "{a}" || f == "{{{{{{{{{a}}}}}}}}}") rc = ber_scanf(ber, fmt, &a[0]);
            if (f == "{aa}") rc = ber_scanf(ber, fmt, &a[0], &a[1]);
            if (f == "{a{V}}") rc = ber_scanf(ber, fmt, &a[0], &V);
            // "t" takes a tag pointer between the two integers, so the order of the arguments has
            // to follow the letters.
            if (f == "{it{eaa}}") rc = ber_scanf(ber, fmt, &i[0], &t, &i[1], &a[0], &a[1]);
            if (f == "{a{{a[V]}}}") rc = ber_scanf(ber, fmt, &a[0], &a[1], &V);
            if (f == "T{o}") rc = ber_scanf(ber, fmt, &t, &o);
            // Success is allowed, since some formats can read some inputs; what is fixed is that a
            // failure leaves each output null.
            if (rc == LBER_ERROR) {
                for (char* p : a) EXPECT_EQ(p, nullptr);
                EXPECT_EQ(o.bv_val, nullptr);
                EXPECT_EQ(O, nullptr);
                EXPECT_EQ(v, nullptr);
                EXPECT_EQ(V, nullptr);
            }
            // This runs after failures as well as successes, so a pair that does succeed leaks
            // nothing, and the null outputs of a failure pass through the same calls.
            for (char* p : a) std::free(p);
            std::free(o.bv_val);
            ber_bvfree(O);
            ber_svecfree(v);
            ber_bvecfree(V);
        }
    }
    // Some inputs claim 4294967295 bytes but carry only a few. Memory reserved from the claimed
    // length would show up here, far above the limit of 65536.
    EXPECT_LT(AllocLog::largest, size_t{64 * 1024});
}

TEST_F(BerDecode, HostileStructuresAreRefused) {
    // Cases where a well-formed reader must say no (not merely survive).
    char* a = nullptr;
    char** v = nullptr;
    berval** V = nullptr;
    char* bits = nullptr;
    ber_len_t n = 0;
    // The length claims about 4 GiB, while a single byte follows.
    EXPECT_EQ(ber_scanf(hex("0484ffffffff61"), "a", &a), LBER_ERROR);
    EXPECT_EQ(ber_scanf(hex("3084ffffffff020101"), "{v}", &v), LBER_ERROR);
    // The sequence ends after three bytes, but its string claims five. The bytes exist in the
    // input, so it is the sequence's own end that has to stop the read.
    EXPECT_EQ(ber_scanf(hex("3003040561626364653003040161"), "{v}", &v), LBER_ERROR);
    EXPECT_EQ(ber_scanf(hex("3006040161040461626364"), "{V}", &V), LBER_ERROR);
    // At most 7 bits of the last byte can be unused, so a count of 8 is refused.
    EXPECT_EQ(ber_scanf(hex("03020800"), "B", &bits, &n), LBER_ERROR);
    // Three unused bits are announced, but there is no data byte for them to be in.
    EXPECT_EQ(ber_scanf(hex("030103"), "B", &bits, &n), LBER_ERROR);
    // Skipping checks the length as well: 0x0a claims ten bytes, and two are present.
    EXPECT_EQ(ber_scanf(hex("040a6162"), "x"), LBER_ERROR);
    ber_len_t len;
    char* last;
    BerElement* over = hex("30053003040461");
    // The first call enters the outer sequence and finds a complete inner one. The second enters
    // that and meets a string claiming 4 bytes where 1 is left, so the error shows only at the
    // level where it lies.
    EXPECT_EQ(ber_first_element(over, &len, &last), LBER_SEQUENCE);
    EXPECT_EQ(ber_first_element(over, &len, &last), LBER_ERROR);
    // The failed array reads above must have left no partial array behind.
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(V, nullptr);
    EXPECT_LT(AllocLog::largest, size_t{64 * 1024});
}
