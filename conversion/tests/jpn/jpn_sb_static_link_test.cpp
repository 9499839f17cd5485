// Both converter libraries linked statically into one program beside the static core: their sets
// register side by side and convert, as in the programs that link every converter set.
#include <gtest/gtest.h>

#include <string>

#include "library_test_support.h"
#include "nls.h"
#include "vqjpn31.h"
#include "vqsb31.h"

namespace {

TEST(ConverterLibrariesStatic, BothSetsRegisterAndConvert) {
    ASSERT_EQ(NLS_EncInitialize(nullptr, "/nonexistent-vq-data"), 1);
    EXPECT_EQ(NLS_EncodingConverterExists("Shift_JIS", "ISO-10646-UCS-2"), 0);
    ASSERT_EQ(NLS_RegisterStaticLibrary(_STATICLINK_VQJPN_), 1);
    ASSERT_EQ(NLS_RegisterStaticLibrary(NLS_GetSingleByteStaticConverterRegistry()), 1);
    EXPECT_EQ(Convert("Extended_UNIX_Code_Packed_Format_for_Japanese", "Shift_JIS", "\xA4\xA2"),
              "\x82\xA0");
    EXPECT_EQ(Convert("ISO-2022-JP", "windows-1251", "\x1B$B$\"\x1B(Bab"), "?ab");
    EXPECT_EQ(Convert("windows-1251", "UTF-8", "\xE0"), "\xD0\xB0");
    NLS_EncTerminate();
}

}  // namespace
