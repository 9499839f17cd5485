// abi_pessark.so.1 as binutils' readelf sees it: its exports and their version, its soname, what
// it needs from the tracer and the type printer, its run path once installed, its type-name
// strings and the debugging descriptions of the types it names.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "traced_table.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// Runs readelf on the built library and checks the text it prints. readelf() fetches the output,
// lines() splits it and symbols() turns symbol rows into records; the header and version checks
// search the raw text instead. The export and type-name tests build their expected sets from the
// generated tables, so a new table row is expected in the library too. The tests share only this
// path and can run in any order.
const std::string kLibrary = VQ_PROGRAM_ABI_PESSARK;

// A final newline adds no empty entry, but blank lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// -W keeps each symbol on one row, which the row pattern in symbols() relies on. The check is
// EXPECT because ASSERT cannot be used in a function that returns a value, so after a failed run
// the caller goes on with whatever text came out.
std::string readelf(const std::string& options, const std::string& file) {
    int status = -1;
    std::string out = vqtest::capture("readelf -W " + options + " " + vqtest::quote(file), &status);
    EXPECT_EQ(status, 0) << "readelf " << options;
    return out;
}

// Symbol table rows of readelf -s/--dyn-syms: "Num: Value Size Type Bind Vis Ndx Name".
struct Symbol {
    std::string type;
    std::string bind;
    // Text, not a number, because readelf prints words such as UND or ABS in this column as well
    // as section indexes.
    std::string section;
    std::string name;
};

std::vector<Symbol> symbols(const std::string& table) {
    // Headings and nameless entries do not match and are dropped. A row "12: 0000000000001a40 52
    // FUNC GLOBAL DEFAULT 14 ssh_time" gives FUNC, GLOBAL, 14 and ssh_time; the visibility is
    // matched but not captured.
    static const std::regex kRow(
        R"(^\s*\d+:\s+[0-9a-f]+\s+\d+\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s+(\S+))");
    std::vector<Symbol> result;
    for (const std::string& line : lines(table)) {
        std::smatch m;
        if (std::regex_search(line, m, kRow)) result.push_back({m[1], m[2], m[3], m[4]});
    }
    return result;
}

TEST(CalltraceLayout, ExportsExactlyTheInstallersUnderTheirVersion) {
    // The linker defines a symbol named after the version itself, so it belongs to the expected
    // exports beside the functions.
    std::set<std::string> expected = {"KVTRabi_1.1"};
    for (size_t i = 0; i < kTracedRowCount; ++i) {
        // The double @ marks the default version of a defined symbol; imports show a single @.
        expected.insert(std::string("__abi_pessark_") + kTracedRows[i].name + "@@KVTRabi_1.1");
    }
    std::set<std::string> exported;
    for (const Symbol& s : symbols(readelf("--dyn-syms", kLibrary))) {
        // Undefined entries are imports, which the next test looks at.
        if (s.section == "UND") continue;
        EXPECT_EQ(s.bind, "GLOBAL") << s.name;
        EXPECT_EQ(s.type, s.name == "KVTRabi_1.1" ? "OBJECT" : "FUNC") << s.name;
        exported.insert(s.name);
    }
    // 288 installers plus the version's own symbol.
    EXPECT_EQ(exported.size(), 289U);
    EXPECT_EQ(exported, expected);
}

TEST(CalltraceLayout, NeedsTheTracerAndThePrintersVersionedEntry) {
    const std::string dynamic = readelf("-d", kLibrary);
    EXPECT_NE(dynamic.find("Library soname: [abi_pessark.so.1]"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("Shared library: [wendrop.so.1]"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("Shared library: [libtolvane.so.1]"), std::string::npos) << dynamic;

    // Without this flag the loop would pass when the printer is not imported at all.
    bool printerImported = false;
    for (const Symbol& s : symbols(readelf("--dyn-syms", kLibrary))) {
        if (s.section != "UND") continue;
        if (s.name.rfind("spf_prtype", 0) == 0) {
            EXPECT_EQ(s.name, "spf_prtype@KVTRprivate_1.1");
            printerImported = true;
        }
        // Matching by prefix and then comparing the whole name makes a versioned import, such as
        // "abilock@X", fail. A tracer symbol that is not imported goes unnoticed here.
        for (const char* tracer :
             {"__abi_outfile", "abi_strpsz", "__abi_real_errno", "abilock", "abiunlock"}) {
            if (s.name.rfind(tracer, 0) == 0) {
                EXPECT_EQ(s.name, tracer) << "the tracer is unversioned";
            }
        }
    }
    EXPECT_TRUE(printerImported);

    const std::string versions = readelf("-V", kLibrary);
    // "Cnt: 1" also requires that no second version of the printer library is needed.
    const std::regex needed(
        R"(File: libtolvane\.so\.1\s+Cnt: 1\s*\n\s*0x[0-9a-f]+:\s+Name: KVTRprivate_1\.1)");
    EXPECT_TRUE(std::regex_search(versions, needed)) << versions;
}

TEST(CalltraceLayout, InstalledCopyRunsFromTheTracersFolder) {
    vqtest::TempDir prefix("calltrace-install");
    // This folder's install rules only: the library and nothing of other folders.
    ASSERT_EQ(vqtest::exitCode(std::string(VQ_CMAKE) + " --install " +
                               vqtest::quote(CALLTRACE_BINARY_DIR) + " --prefix " +
                               vqtest::quote(prefix.path()) + " >/dev/null"),
              0);
    const std::string installed = prefix / "lib/abi/abi_pessark.so.1";
    ASSERT_TRUE(vqtest::fileExists(installed));
    EXPECT_FALSE(vqtest::fileExists(prefix / "lib/abi/abi_pessark.so"));
    // Read from the installed copy because CMake can give a library another run path in the build
    // tree.
    const std::string dynamic = readelf("-d", installed);
    EXPECT_NE(dynamic.find("Library runpath: [/usr/lib/abi]"), std::string::npos) << dynamic;
}

TEST(CalltraceLayout, TypeNameStringsAreLocalSymbolsOneEach) {
    std::set<std::string> expected;
    for (size_t i = 0; i < kTypeNameStringCount; ++i) {
        std::string name = *kTypeNameStrings[i];
        // A C identifier cannot hold a space, so "struct certlib_cert" is expected as
        // pf_struct_certlib_cert_str.
        for (char& c : name) c = c == ' ' ? '_' : c;
        expected.insert("pf_" + name + "_str");
    }
    std::set<std::string> found;
    // Local symbols appear in the full symbol table only, hence -s and not --dyn-syms; a stripped
    // library would leave the found set empty.
    for (const Symbol& s : symbols(readelf("-s", kLibrary))) {
        if (s.name.rfind("pf_", 0) != 0) continue;
        EXPECT_EQ(s.bind, "LOCAL") << s.name;
        found.insert(s.name);
    }
    EXPECT_EQ(found.size(), 108U);
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(expected.count("pf_struct_certlib_cert_str"));
    EXPECT_TRUE(expected.count("pf_unsigned_long_str"));
}

TEST(CalltraceLayout, DebuggingDescriptionsCoverTheTypesHandedToThePrinter) {
    // Lines such as "DW_AT_name : (strp) (offset: 0x19c0e): SshTime" or "DW_AT_name : (string)
    // int".
    std::set<std::string> described;
    for (const std::string& line : lines(readelf("--debug-dump=info", kLibrary))) {
        if (line.find("DW_AT_name") == std::string::npos) continue;
        // The offset form has an earlier ": " inside its brackets, so the name is taken after the
        // last one. The plain form still carries "(string) ", nine characters, which the next step
        // cuts off.
        std::string name = line.substr(line.rfind(": ") + 2);
        if (name.rfind("(string) ", 0) == 0) name = name.substr(9);
        described.insert(name);
    }
    for (size_t i = 0; i < kTypeNameStringCount; ++i) {
        std::string type = *kTypeNameStrings[i];
        // The debugging data names a structure by its tag, without the keyword.
        if (type.rfind("struct ", 0) == 0) type = type.substr(7);
        // C's own base types carry their long names there ("long int").
        if (type.find(' ') != std::string::npos || type == "long" || type == "void") continue;
        EXPECT_TRUE(described.count(type)) << type;
    }
}

}  // namespace
