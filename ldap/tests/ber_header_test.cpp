// Checks that the public BER header works from C, and that the record sizes it publishes are
// those of the records on this platform rather than fixed numbers.
#include <gtest/gtest.h>

#include <cstddef>

#include "lber.h"

extern "C" int vqlberi_header_c_probe(void);

TEST(BerHeader, UsableFromC) {
    EXPECT_EQ(vqlberi_header_c_probe(), 1);
}

TEST(BerHeader, FixedWidthTypesAndSentinels) {
    static_assert(sizeof(ber_tag_t) == 4 && sizeof(ber_len_t) == 4 && sizeof(ber_int_t) == 4);
    EXPECT_EQ(LBER_ERROR, 0xffffffffu);
    EXPECT_EQ(LBER_END_OF_SEQORSET, 0xfffffffeu);
    EXPECT_EQ(static_cast<ber_tag_t>(-1), LBER_DEFAULT);
}

TEST(BerHeader, ExtIoRecordSizesFollowTheLayout) {
    EXPECT_EQ(LBER_X_EXTIO_FNS_SIZE, static_cast<int>(sizeof(lber_x_ext_io_fns)));
    EXPECT_EQ(LBER_X_EXTIO_FNS_SIZE_REV0,
              static_cast<int>(offsetof(lber_x_ext_io_fns, lbextiofn_writev)));
    EXPECT_LT(LBER_X_EXTIO_FNS_SIZE_REV0, LBER_X_EXTIO_FNS_SIZE);
}
