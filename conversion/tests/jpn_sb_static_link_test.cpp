// Both converter libraries linked statically into one program beside the static core: their sets
// register side by side and convert, as in the programs that link every converter set.
#include <gtest/gtest.h>

#include <string>

#include "nls.h"
#include "vqjpn31.h"
#include "vqsb31.h"

namespace {

using Bytes = std::string;

Bytes Convert(const char* from, const char* to, const Bytes& input) {
    unsigned char out[256];
    unsigned written = 0;
    long status = NLS_ConvertBuffer(from, to, reinterpret_cast<const unsigned char*>(input.data()),
                                    static_cast<unsigned>(input.size()), out, sizeof out, &written);
    EXPECT_EQ(status, 1) << from << " -> " << to;
    return Bytes(reinterpret_cast<char*>(out), written);
}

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
