// The public header compiles as C, and the record sizes that callers pass are those of this
// platform (LP64): the extended I/O record and its older form without gather-write.
#include <gtest/gtest.h>
#include <ldap.h>

extern "C" int vqldapi_header_c_probe(void);

TEST(LdapHeader, CompilesAsC) {
    EXPECT_EQ(vqldapi_header_c_probe(), 1);
}

TEST(LdapHeader, ExtendedIoRecordSizesOnLp64) {
    EXPECT_EQ(LDAP_X_EXTIO_FNS_SIZE, 80);
    EXPECT_EQ(LDAP_X_EXTIO_FNS_SIZE_REV0, 72);
}
