// The status table: the twenty named codes and their printed names.
#include <gtest/gtest.h>

#include "nls_autodetect.h"
#include "status.h"

#include <cstddef>
#include <string>

namespace {

struct NamedStatus {
    long value;
    const char* name;
};

// The values are written as numbers, not macros, so a changed macro cannot change the expectation
// along with it. -1010 and -1016 are left out because they have constants but no printed name.
const NamedStatus kNamed[] = {
    {-1001, "NLS_NEW_UNICODESTRING_FAILED"},
    {-1002, "NLS_MEMORY_ALLOCATION_FAILED"},
    {-1007, "NLS_NO_FROM_ENCODING"},
    {-1008, "NLS_NO_TO_ENCODING"},
    {-1009, "NLS_PARAM_ERROR"},
    {-1011, "NLS_INVALID_FORMAT_ERROR"},
    {-1012, "NLS_FILE_ACCESS_ERROR"},
    {-1013, "NLS_BUFFER_TO_SMALL_ERROR"},
    {-1014, "NLS_NEW_CONVERTER_FAILED"},
    {-1015, "NLS_NEW_CONVERTER_LIST_FAILED"},
    {-1020, "NLS_INTERNAL_PROGRAM_ERROR"},
    {-1100, "NLS_FUNCTION_FAILED"},
    {-1300, "NLS_LIB_NOT_FOUND"},
    {-1301, "NLS_ENCODING_NOT_FOUND"},
    {-1302, "NLS_BAD_CONVERSION_SOURCE"},
    {-1303, "NLS_CONVERSION_BUFFER_OVERFLOW"},
    {-1304, "NLS_CONVERSION_SOURCE_EXHAUSTED"},
    {-1305, "NLS_ENCODING_REGISTRY_NOT_INITIALIZED"},
    {-1306, "NLS_LIBRARY_SYMBOL_NOT_FOUND"},
    {-1307, "NLS_ENCODING_CONVERTER_NOT_INITIALIZED"},
};

TEST(StatusNames, EveryNamedCodeHasItsPublishedName) {
    for (const NamedStatus& row : kNamed) {
        const char* name = NLS_StatusName(row.value);
        // A missing name ends the test here, while a wrong name is recorded and the loop goes on
        // to the next row.
        ASSERT_NE(name, nullptr) << row.value;
        EXPECT_STREQ(name, row.name) << row.value;
    }
}

TEST(StatusNames, UnnamedValuesHaveNoName) {
    // Covers the statuses 1 and 2, gaps between named codes such as -1003, and -1308, one past the
    // last row. Null means "no name", so a caller must test the result before printing it.
    for (long value : {1L, 2L, -1010L, -1016L, 0L, -1L, -1003L, -1308L}) {
        EXPECT_EQ(NLS_StatusName(value), nullptr) << value;
    }
}

TEST(StatusNames, MacrosMatchTheTable) {
    EXPECT_EQ(NLS_PARAM_ERROR, -1009L);
    EXPECT_EQ(NLS_BUFFER_TO_SMALL_ERROR, -1013L);
    EXPECT_EQ(NLS_CONVERSION_SOURCE_EXHAUSTED, -1304L);
    EXPECT_EQ(kNlsTableMissing, -1010L);
    EXPECT_EQ(kNlsNothingDetected, -1016L);
}

TEST(AutoDetectResult, FieldsKeepTheirPublishedOrder) {
    // The first field is pinned to offset 0; the others are compared by order alone, so padding
    // between them does not matter.
    EXPECT_EQ(offsetof(_NLS_AUTO_DETECT_RESULT, name), 0u);
    EXPECT_LT(offsetof(_NLS_AUTO_DETECT_RESULT, name), offsetof(_NLS_AUTO_DETECT_RESULT, count));
    EXPECT_LT(offsetof(_NLS_AUTO_DETECT_RESULT, count),
              offsetof(_NLS_AUTO_DETECT_RESULT, reserved));
    EXPECT_LT(offsetof(_NLS_AUTO_DETECT_RESULT, reserved),
              offsetof(_NLS_AUTO_DETECT_RESULT, error));
}

}  // namespace
