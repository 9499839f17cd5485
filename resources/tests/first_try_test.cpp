// The user's first try: the C program (built as C against the shared library) prints a message's
// export text; this C++ program formats that message through an Accept-Language text. The
// library exports exactly its C interface under plain names, and binds its own zip functions
// even in a program that also loads another zip library.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "nls_resource.h"
#include "res_test_support.h"
#include "unicode_string.h"
#include "vqtest/command.h"

namespace {

using vqtest::quote;

TEST(ResourcesFirstTry, TheCProgramsMessageFormatsInCpp) {
    vqres_test::useConverters();
    vqres_test::WorkDir dir;
    // Both runs get dir as their work folder, so msgs.jar stays there for the rest of this test to
    // open by its relative name; the second run packs it again over the first.
    for (const char* program :
         {VQ_PROGRAM_RESOURCES_FIRST_TRY, VQ_PROGRAM_RESOURCES_FIRST_TRY_WITH_LIBZIP}) {
        // Starts at -1 so that a run which never reports a status can't pass for a success.
        int status = -1;
        const std::string line = vqtest::captureLine(
            quote(program) + " " + quote(VQ_PROGRAM_RESOURCES_NLSDATA) + " " + quote(dir.path()),
            &status);
        ASSERT_EQ(status, 0) << program;
        // The long 1234 is 4d2 in hex. The double 2.5 has the bits 4004000000000000 and is written
        // as two 32-bit words, low word first: 0, then 40040000.
        EXPECT_EQ(line, "com.acme.Messages files #count 2 #long 4d2 #double 0 40040000") << program;
    }
    ASSERT_EQ(NLS_ResInitialize(nullptr, "msgs.jar"), 1);
    MessageString* message = nullptr;
    // This is the text the C programs printed, so the message passes from one process to another
    // as plain text and its arguments are rebuilt from it.
    ASSERT_EQ(NLS_NewMessageStringFromExportFormat(
                  &message, "com.acme.Messages files #count 2 #long 4d2 #double 0 40040000"),
              1);
    UnicodeString text;
    // There is no de_CH bundle, so de supplies the pattern, and the numbers take German
    // separators: 1234 becomes 1.234 and 2.5 becomes 2,5.
    EXPECT_EQ(NLS_MessageStringGetStringFromAcceptLanguage(message, "de-CH,fr;q=0.5", &text), 1);
    EXPECT_EQ(vqres_test::utf8(text), "1.234 Dateien, 2,5 MB");
    EXPECT_EQ(NLS_MessageStringGetStringFromAcceptLanguage(message, "fr-CA", &text), 1);
    EXPECT_EQ(vqres_test::utf8(text), "1,234 files, 2.5 MB");  // fr has no key: the base's
    NLS_DeleteMessageString(message);
    NLS_ResTerminate();
}

TEST(ResourcesFirstTry, ExportsTheCInterfaceUnderPlainNames) {
    std::istringstream symbols(
        vqtest::capture("readelf --dyn-syms --wide " + quote(VQ_PROGRAM_VQRES31)));
    std::set<std::string> defined;
    for (std::string line; std::getline(symbols, line);) {
        std::istringstream fields(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        // Keeps the functions the library defines and shows to others: UND rows are imports. The
        // column heading also has eight fields, but its type reads "Type" and not FUNC, so it
        // drops out.
        if (fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name && ndx != "UND" &&
            bind != "LOCAL" && type == "FUNC")
            defined.insert(name);
    }
    const std::set<std::string> expected = {
        "NLS_ResInitialize",
        "NLS_ResTerminate",
        "NLS_ResAddSearchPath",
        "NLS_ResGetSearchPath",
        "NLS_PropertyResourceGetUnicodeResource",
        "NLS_PropertyResourceGetCharResource",
        "NLS_PropertyResourceBundleExists",
        "NLS_NewPropertyResourceBundle",
        "NLS_NewPropertyResourceBundleFromAcceptLanguage",
        "NLS_DeletePropertyResourceBundle",
        "NLS_PropertyResourceBundleGetString",
        "NLS_PropertyResourceBundleGetStringUniChar",
        "NLS_PropertyResourceBundleGetChar",
        "NLS_PropertyResourceBundleGetStringLength",
        "NLS_PropertyResourceBundleDeleteChar",
        "NLS_PropertyResourceBundleDeleteUniChar",
        "NLS_NewMessageString",
        "NLS_NewMessageStringFromExportFormat",
        "NLS_DeleteMessageString",
        "NLS_MessageStringGetExportFormat",
        "NLS_MessageStringGetStringFromLocale",
        "NLS_MessageStringGetStringFromAcceptLanguage",
        "zip_open",
        "zip_close",
        "zip_stat",
        "zip_get",
        "zip_get_no_of_elements",
        "zip_list_files",
        "zip_strdup",
        "zip_dup_zip_t",
        "zip_free_zip_t",
        "RES_OpenDirectory",
        "RES_ReadDirectory",
        "RES_CloseDirectory",
        "FlipSlashes",
    };
    // Compared as whole sets, so a lost export fails as well as an extra one, such as a helper or
    // a mangled C++ name that became visible.
    EXPECT_EQ(defined, expected);
    size_t nls = 0;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    for (const std::string& name : defined) nls += name.rfind("NLS_", 0) == 0;
    EXPECT_EQ(nls, 22u);
}

}  // namespace
