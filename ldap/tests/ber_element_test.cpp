// BerElement storage: the inline buffer and its growth steps, copies that share bytes, the
// special allocation's alignment, reset, flattening and the element options.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ber_test_util.h"
#include "lber.h"
#include "lber_int.h"

using bertest::toHex;
using bertest::written;

namespace {

// Reads the element's capacity through the option call. The check inside is non-fatal, so a failed
// read returns 0 and the caller's own comparison then fails as well.
ber_len_t totalBytes(BerElement* ber) {
    ber_len_t n = 0;
    EXPECT_EQ(ber_get_option(ber, LBER_OPT_TOTAL_BYTES, &n), 0);
    return n;
}

}  // namespace

TEST(BerElement, AllocationOptionsAndInlineBuffer) {
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    ASSERT_NE(ber, nullptr);
    EXPECT_EQ(ber->ber_options, 4);  // the C interface's 1 is kept as 4
    int der = 0;
    // The flag is read through an int, and the check only asks for nonzero, so it does not depend
    // on which bit stores it.
    EXPECT_EQ(ber_get_option(ber, LBER_OPT_USE_DER, &der), 0);
    EXPECT_NE(der, 0);
    // A fresh element's buffer begins directly behind the struct in the same block, so `ber + 1`
    // is the test for "still inline" here and in the growth test.
    EXPECT_EQ(ber->ber_buf, reinterpret_cast<char*>(ber + 1));
    EXPECT_EQ(totalBytes(ber), 1024u);
    EXPECT_EQ(ber->ber_tag, LBER_DEFAULT);
    ber_free(ber, 1);

    ber = ber_alloc();
    EXPECT_EQ(ber->ber_options, 0);
    ber_free(ber, 1);
    ber = der_alloc();
    EXPECT_EQ(ber->ber_options, 4);
    ber_free(ber, 1);
}

// Growth adds whole 1,024-byte steps to the current capacity, enough to cover the request. From
// 1,024, a request for 1 or 1,024 adds one step (2,048), 1,025 adds two (3,072) and 3,000 adds
// three (4,096).
TEST(BerElement, GrowthStepsAndOwnership) {
    struct Step {
        ber_len_t needed;
        ber_len_t size;
    };
    for (const Step s : {Step{1, 2048}, Step{1024, 2048}, Step{1025, 3072}, Step{3000, 4096}}) {
        BerElement* ber = ber_alloc();
        ASSERT_NE(ber, nullptr);
        // Three bytes go in before the buffer moves, so the hex check below shows that growth
        // carries the contents along.
        ASSERT_EQ(ber_write(ber, "abc", 3, 0), 3);
        ASSERT_EQ(vqlberi_ber_realloc(ber, s.needed), 0);
        EXPECT_EQ(totalBytes(ber), s.size) << s.needed;
        // The bytes left the inline area for an owned buffer, which ber_free releases.
        EXPECT_NE(ber->ber_buf, reinterpret_cast<char*>(ber + 1));
        EXPECT_EQ(ber->ber_flags & VQLBERI_FLAG_NO_FREE_BUFFER, 0);
        EXPECT_EQ(toHex(written(ber)), "616263");
        ber_free(ber, 1);
    }
}

// The caller's block and the element share one allocation. Sizes such as 1, 3 and 17 would
// misalign an element placed straight behind them; with an alignment of 16, a 17-byte block pushes
// it to offset 32 or later.
TEST(BerElement, SpecialAllocationIsAlignedForAnyType) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{17}, size_t{100}}) {
        BerElement* ber = nullptr;
        void* mem = ber_special_alloc(size, &ber);
        ASSERT_NE(mem, nullptr);
        ASSERT_NE(ber, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ber) % alignof(std::max_align_t), 0u) << size;
        EXPECT_GE(reinterpret_cast<char*>(ber), static_cast<char*>(mem) + size);
        // The element works like one from ber_alloc, growth included.
        std::string big(2000, 'z');
        EXPECT_GT(ber_printf(ber, "{o}", big.data(), static_cast<ber_len_t>(big.size())), 0);
        ber_special_free(mem, ber);
    }
}

TEST(BerElement, CopiesShareBytesButNeverFreeThem) {
    // The literal is cut before "abc" because a, b and c are hex digits and would otherwise join
    // the \x03 escape. The 8 bytes are an octet string of three characters (5 bytes) and the
    // integer 5 (3 bytes).
    const std::string data(
        "\x04\x03"
        "abc"
        "\x02\x01\x05",
        8);
    berval bv{static_cast<ber_len_t>(data.size()), const_cast<char*>(data.data())};
    BerElement* ber = ber_init(&bv);
    ASSERT_NE(ber, nullptr);
    ASSERT_EQ(vqlberi_ber_realloc(ber, 5000), 0);  // an owned buffer, to catch a double free
    BerElement* copy = ber_dup(ber);
    ASSERT_NE(copy, nullptr);
    char* s = nullptr;
    ber_int_t i = 0;
    // ber_scanf returns the tag of the last value read, here the integer's. The "a" result is
    // allocated for the caller, hence the vqlberi_free.
    EXPECT_EQ(ber_scanf(copy, "ai", &s, &i), LBER_INTEGER);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(i, 5);
    vqlberi_free(s);
    // The original's cursor did not move.
    ber_len_t left = 0;
    EXPECT_EQ(ber_get_option(ber, LBER_OPT_REMAINING_BYTES, &left), 0);
    EXPECT_GE(left, 8u);
    // The copy goes first and must leave the shared buffer alone; freeing the original then
    // releases it exactly once.
    ber_free(copy, 1);
    ber_free(ber, 1);
}

TEST(BerElement, ResetFlattenAndInit) {
    BerElement* ber = der_alloc();
    ASSERT_GT(ber_printf(ber, "{is}", 3, "xy"), 0);
    berval* flat = nullptr;
    ASSERT_EQ(ber_flatten(ber, &flat), 0);
    // The outer length 7 is the integer's 3 bytes (020103) plus the string's 4 (04027879).
    EXPECT_EQ(toHex(std::string(flat->bv_val, flat->bv_len)),
              "3007020103040278"
              "79");
    // Flattening puts a terminator behind the data that bv_len does not count.
    EXPECT_EQ(flat->bv_val[flat->bv_len], '\0');
    // Passing 1 turns the bytes just written into the bytes to read, with the cursor back on the
    // outer tag.
    ber_reset(ber, 1);
    ber_int_t i = 0;
    char* s = nullptr;
    EXPECT_EQ(ber_scanf(ber, "{ia}", &i, &s), LBER_OCTETSTRING);
    EXPECT_EQ(i, 3);
    EXPECT_STREQ(s, "xy");
    vqlberi_free(s);
    ber_reset(ber, 0);
    EXPECT_EQ(ber_peek_tag(ber, reinterpret_cast<ber_len_t*>(&i)), LBER_ERROR);  // at the end

    // The flattened bytes decode on their own in a second element, with the same result as in the
    // first.
    BerElement* again = ber_init(flat);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ber_scanf(again, "{ia}", &i, &s), LBER_OCTETSTRING);
    vqlberi_free(s);
    ber_free(again, 1);
    ber_bvfree(flat);
    ber_free(ber, 1);

    // A null element is not an error: the call succeeds and yields an empty berval with a null
    // value pointer, which the caller still has to free.
    ASSERT_EQ(ber_flatten(nullptr, &flat), 0);
    EXPECT_EQ(flat->bv_len, 0u);
    EXPECT_EQ(flat->bv_val, nullptr);
    ber_bvfree(flat);

    berval none{0, nullptr};
    berval* dup = ber_bvdup(&none);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->bv_len, 0u);
    EXPECT_EQ(dup->bv_val, nullptr);
    ber_bvfree(dup);
}

TEST(BerElement, InitWithNullcharZeroesTheRecord) {
    BerElement rec;
    // The nonzero fill makes a field that the init call leaves untouched show up in the checks
    // below.
    std::memset(static_cast<void*>(&rec), 0x5a, sizeof rec);
    ber_init_w_nullchar(&rec, LBER_USE_DER | 8);
    // Only the DER bit is translated, from 1 to 4. The 8 passes through unchanged, so 1 | 8 going
    // in is stored as 12.
    EXPECT_EQ(rec.ber_options, 4 | 8);
    EXPECT_EQ(rec.ber_tag, LBER_DEFAULT);
    EXPECT_EQ(rec.ber_buf, nullptr);
    // Such a record can still receive an element, which it then owns.
    const std::string msg("\x30\x03\x02\x01\x07", 5);
    ber_len_t len = 0;
    ber_uint_t used = 0;
    // The call consumes the tag and length 30 03 and returns the tag, which is why the scan below
    // needs no "{" before the integer.
    EXPECT_EQ(ber_get_next_buffer(const_cast<char*>(msg.data()), msg.size(), &len, &rec, &used),
              LBER_SEQUENCE);
    ber_int_t v = 0;
    EXPECT_EQ(ber_scanf(&rec, "i", &v), LBER_INTEGER);  // the cursor is at the contents
    EXPECT_EQ(v, 7);
    // The record is a local variable, so just the buffer it was given is released.
    vqlberi_free(rec.ber_buf);
}

TEST(BerElement, OptionsMoveTheEndOnlyWithinTheBuffer) {
    const std::string data(
        "\x04\x01"
        "a"
        "\x04\x01"
        "b",
        6);
    berval bv{6, const_cast<char*>(data.data())};
    BerElement* ber = ber_init(&bv);
    // Three bytes from the cursor cover exactly the first string, 04 01 61, and leave the second
    // outside.
    ber_len_t n = 3;
    ASSERT_EQ(ber_set_option(ber, LBER_OPT_REMAINING_BYTES, &n), 0);
    char* s = nullptr;
    EXPECT_EQ(ber_scanf(ber, "a", &s), LBER_OCTETSTRING);
    vqlberi_free(s);
    EXPECT_EQ(ber_scanf(ber, "a", &s), LBER_ERROR);  // past the shortened end
    // The total counts from the start of the buffer, so 6 restores the end while the cursor stays
    // at 3. Reading "b" next also shows that the failed scan did not move the cursor.
    n = 6;
    ASSERT_EQ(ber_set_option(ber, LBER_OPT_TOTAL_BYTES, &n), 0);
    EXPECT_EQ(ber_scanf(ber, "a", &s), LBER_OCTETSTRING);
    EXPECT_STREQ(s, "b");
    vqlberi_free(s);
    n = 1u << 20;  // far past the buffer
    EXPECT_EQ(ber_set_option(ber, LBER_OPT_TOTAL_BYTES, &n), -1);
    EXPECT_EQ(ber_set_option(ber, LBER_OPT_REMAINING_BYTES, &n), -1);
    EXPECT_EQ(ber_set_option(ber, LBER_OPT_BYTES_TO_WRITE, &n), -1);
    n = 3;
    ASSERT_EQ(ber_set_option(ber, LBER_OPT_BYTES_TO_WRITE, &n), 0);
    EXPECT_EQ(ber_get_option(ber, LBER_OPT_BYTES_TO_WRITE, &n), 0);
    EXPECT_EQ(n, 3u);
    // With the end at 6 and 3 bytes counted as written, 3 remain. The refused values above
    // therefore did not move the end.
    EXPECT_EQ(ber_get_option(ber, LBER_OPT_REMAINING_BYTES, &n), 0);
    EXPECT_EQ(n, 3u);
    // A non-null value switches a flag option on, and reading it back gives the stored bit, 8, not
    // 1.
    EXPECT_EQ(ber_set_option(ber, LBER_OPT_TRANSLATE_STRINGS, &n), 0);
    int bit = 0;
    EXPECT_EQ(ber_get_option(ber, LBER_OPT_TRANSLATE_STRINGS, &bit), 0);
    EXPECT_EQ(bit, 8);
    // For a flag option a null value is accepted, and the flag then reads 0.
    EXPECT_EQ(ber_set_option(ber, LBER_OPT_USE_DER, nullptr), 0);
    EXPECT_EQ(ber_get_option(ber, LBER_OPT_USE_DER, &bit), 0);
    EXPECT_EQ(bit, 0);
    EXPECT_EQ(ber_set_option(ber, LBER_OPT_DEBUG_LEVEL, &n), 0);
    // An option number the call does not know is refused, and so is a null element, both with -1.
    EXPECT_EQ(ber_set_option(ber, 3, &n), -1);
    EXPECT_EQ(ber_set_option(nullptr, LBER_OPT_TOTAL_BYTES, &n), -1);
    ber_free(ber, 1);
}
