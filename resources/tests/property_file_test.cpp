// The .properties grammar, read from a file and from a jar member, and compared with
// java.util.Properties where the two grammars agree; the deliberate differences are listed.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hash_node.h"
#include "hashkey.h"
#include "hashtable.h"
#include "property_resource_bundle.h"
#include "res_test_support.h"
#include "res_zip.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

using vqres_test::WorkDir;

// A table's entries as the Java peer prints them: key TAB value, \uXXXX outside printable
// ASCII, sorted by key.
std::string entries(Hashtable& table) {
    // Works on 16-bit units, so a character outside the basic plane prints as two escapes. With
    // tabs and line ends escaped, the single raw TAB in a printed line is the separator between
    // key and value.
    auto escape = [](const UnicodeString& text) {
        std::string out;
        // Six characters and the NUL need 7 bytes; %04X of a 16-bit unit gives at most four
        // digits.
        char unit[8];
        for (int32_t i = 0; i < text.length(); ++i) {
            const unsigned short c = text[i];
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                out += static_cast<char>(c);
            } else {
                std::snprintf(unit, sizeof unit, "\\u%04X", c);
                out += unit;
            }
        }
        return out;
    };
    // Sorted by the keys' units, as the peer's map of strings sorts them.
    std::map<std::u16string, std::string> sorted;
    Hashtable::Enumeration all(table);
    Hashkey* key = nullptr;
    void* value = nullptr;
    while (all.nextElement(key, value)) {
        // The cast holds because the property loader filled the table; a table with another kind
        // of key must not be passed here.
        const UnicodeString& k = static_cast<UnicodeStringKey*>(key)->string();
        // Built from the pointer and the length, so a U+0000 inside a key doesn't cut it short.
        sorted[std::u16string(reinterpret_cast<const char16_t*>(k.buffer()),
                              static_cast<size_t>(k.length()))] =
            escape(k) + "\t" + escape(*static_cast<UnicodeString*>(value)) + "\n";
    }
    std::string out;
    for (const auto& entry : sorted) out += entry.second;
    return out;
}

std::string ours(const std::string& path) {
    Hashtable table(true, stringDeleter);
    // EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. After a failed load the entries are still returned, and the caller's comparison
    // reports them too.
    EXPECT_EQ(PropertyResourceBundle::addPropertyFile(&table, path.c_str()), 1) << path;
    return entries(table);
}

// The Java peer's entries for each file, "!" for a file it refuses.
std::vector<std::string> java(const std::vector<std::string>& paths) {
    // One run of the peer covers all the paths, so the virtual machine starts once for a whole
    // table of cases.
    std::string command =
        std::string(VQ_JAVA) + " " VQ_SOURCE_DIR "/resources/tests/peers/PropertiesPeer.java";
    for (const std::string& path : paths) command += " " + vqtest::quote(path);
    int status = -1;
    std::istringstream out(vqtest::capture(command, &status));
    EXPECT_EQ(status, 0) << "the Java peer did not run";
    // A "--" line ends a file's block and opens the next, so n files leave n + 1 strings. Output
    // of "a TAB b", "--", "!", "--" gives three: one entry, the refusal mark and an empty tail. An
    // entry line holds a TAB and so can't equal "--".
    std::vector<std::string> files(1);
    for (std::string line; std::getline(out, line);) {
        if (line == "--")
            files.emplace_back();
        else
            files.back() += line + "\n";
    }
    // Drops the empty tail after the last "--". If the peer printed nothing, this leaves an empty
    // vector, which is why callers assert the size before they index.
    files.pop_back();
    return files;
}

// Cases of the grammar: the lines, the key, and the value's units (as a UTF-16 string).
struct GrammarCase {
    const char* what;
    // The cases are joined into one file, so each text must bring its own line end; only the last
    // case may go without.
    std::string lines;
    // Bytes, not UTF-8: each one becomes a single unit of the key, so "\xE9" looks up U+00E9.
    std::string key;
    std::u16string value;
};

// The order matters: "z" has no line end, so a case added after it would be glued to it. Keys must
// differ between cases, because a later line replaces an earlier one with the same key.
const std::vector<GrammarCase>& grammarCases() {
    static const std::vector<GrammarCase> kCases = {
        {"blank after the separator kept", "k1 = value\n", "k1", u" value"},
        {"key, blank, value", "k2 value\n", "k2", u"value"},
        {"key, blanks, separator", "k3 \t: v\n", "k3", u" v"},
        {"unicode escape", "k4=a\\u0041b\n", "k4", u"aAb"},
        {"unicode escape ended early", "k5=\\u41xyz\n", "k5", u"Ayz"},
        {"several u", "k6=\\uuu0042\n", "k6", u"B"},
        {"no digits", "k7=a\\uzb\n", "k7", std::u16string(u"a\u0000b", 3)},
        {"continuation", "k8=one\\\n   more\n", "k8", u"onemore"},
        {"continuation after CR LF", "k9=one\\\r\n\t two\r\n", "k9", u"onetwo"},
        {"continuation after CR", "k10=one\\\r  two\n", "k10", u"onetwo"},
        {"CR then another character", "k11=one\\\rtwo\n", "k11", u"onetwo"},
        {"escapes", "k12=\\t\\n\\r\\\\\\=\\:\\q\n", "k12", u"\t\n\r\\=:q"},
        {"separator in the value", "k13=a=b:c\n", "k13", u"a=b:c"},
        {"colon", "k14:v\n", "k14", u"v"},
        {"backslash in a key", "k\\15=v\n", "k\\15", u"v"},
        {"byte E9", "k16=caf\xE9\n", "k16", u"caf\u00E9"},
        {"E9 in the key", "\xE9=e\n", "\xE9", u"e"},
        {"empty key", "=nothing\n", "", u"nothing"},
        {"comment lines", "# k17=no\n! k18=no\nk19=yes\n", "k19", u"yes"},
        {"CR line ends", "k20=a\rk21=b\r", "k21", u"b"},
        {"key alone", "k22\n", "k22", u""},
        {"form feed is not a blank", "\fk23=v\n", "\fk23", u"v"},
        {"second of a key wins", "k24=first\nk24=second\n", "k24", u"second"},
        {"blank lines and indentation", "\n\n   \t k25=x\n", "k25", u"x"},
        {"last line without a newline", "z", "z", u""},
    };
    return kCases;
}

// A fatal assertion here leaves only this function; the calling test goes on to its next step.
void expectGrammar(Hashtable& table, const char* where) {
    for (const GrammarCase& c : grammarCases()) {
        const UnicodeStringKey hashkey{UnicodeString(c.key.c_str())};  // bytes widened
        const UnicodeString* value = static_cast<const UnicodeString*>(table.get(hashkey));
        ASSERT_NE(value, nullptr) << where << ": " << c.what;
        // Taking the length from the value keeps the embedded zero unit of k7 in the comparison.
        const std::u16string units(reinterpret_cast<const char16_t*>(value->buffer()),
                                   static_cast<size_t>(value->length()));
        EXPECT_TRUE(units == c.value) << where << ": " << c.what;
    }
    // The commented keys are absent.
    EXPECT_EQ(table.get(UnicodeStringKey(UnicodeString("k17"))), nullptr);
    // The text before the equals sign, comment mark included, must not have become a key either.
    EXPECT_EQ(table.get(UnicodeStringKey(UnicodeString("# k17"))), nullptr);
}

TEST(ResourcesPropertyFile, GrammarFromAFileAndFromAJarMember) {
    WorkDir dir;
    std::string text;
    // One file for all cases also tests their borders: a continuation that swallows too much
    // damages the next case's line.
    for (const GrammarCase& c : grammarCases()) text += c.lines;
    vqres_test::writeTree(dir.path(), {{"g/grammar.properties", text}});

    Hashtable fromFile(true, stringDeleter);
    ASSERT_EQ(PropertyResourceBundle::addPropertyFile(&fromFile, "g/grammar.properties"), 1);
    expectGrammar(fromFile, "file");

    vqres_test::makeJar(dir.path(), "g.jar", "g/grammar.properties");
    // Opened here only to learn the member's size, which the loader expects from its caller and
    // which must match exactly, as the call with one byte more shows below.
    zip_t* jar = zip_open("g.jar");
    ASSERT_NE(jar, nullptr);
    struct stat st;
    ASSERT_EQ(zip_stat(jar, "g/grammar.properties", &st), 1);
    // Closed before the load, since the loader is given the archive's name and not this handle.
    zip_close(jar);
    Hashtable fromJar(true, stringDeleter);
    ASSERT_EQ(PropertyResourceBundle::addPropertyFileFromJar(
                  &fromJar, "g.jar", "g/grammar.properties", static_cast<unsigned>(st.st_size)),
              1);
    expectGrammar(fromJar, "jar member");

    // A missing file, a folder, a missing member and a wrong size read nothing.
    Hashtable none(true, stringDeleter);
    // The failing calls share one table, so the count at the end shows that none of them left
    // entries behind.
    EXPECT_EQ(PropertyResourceBundle::addPropertyFile(&none, "missing.properties"), 0);
    EXPECT_EQ(PropertyResourceBundle::addPropertyFile(&none, "g"), 0);
    EXPECT_EQ(PropertyResourceBundle::addPropertyFileFromJar(&none, "g.jar", "missing", 1), 0);
    EXPECT_EQ(PropertyResourceBundle::addPropertyFileFromJar(&none, "g.jar", "g/grammar.properties",
                                                             static_cast<unsigned>(st.st_size) + 1),
              0);
    EXPECT_EQ(PropertyResourceBundle::addPropertyFileFromJar(&none, "g.jar", nullptr, 1), 0);
    EXPECT_EQ(none.count(), 0);
}

TEST(ResourcesPropertyFile, ALargeMemberIsRefusedBeforeItIsRead) {
    Hashtable table(true, stringDeleter);
    // One over the limit is the smallest size refused for being too large. The second call passes
    // the largest 32-bit value, where adding one for a terminator would wrap to 0.
    EXPECT_EQ(PropertyResourceBundle::addPropertyFileFromJar(
                  &table, "any.jar", "m", PropertyResourceBundle::kMaxMemberSize + 1),
              0);
    EXPECT_EQ(PropertyResourceBundle::addPropertyFileFromJar(&table, "any.jar", "m", 0xFFFFFFFFu),
              0);
}

// Lines on which both grammars agree.
TEST(ResourcesPropertyFile, AgreesWithJavaPropertiesOnTheCommonSubset) {
    WorkDir dir;
    const std::string common =
        "# a comment\n"
        "! another\n"
        "plain=value\n"
        "colon:value\n"
        "spaced value here\n"
        "escapes=\\t\\n\\r\\\\\\=\\:\\q\\ x\n"
        "unicode=a\\u0041b\\u00e9\\u20AC\n"
        "continued=one \\\n     two\\\r\n\tthree\n"
        "latin=caf\xE9 \xFF\n"
        "\xE9t\xE9=summer\n"
        "=empty key\n"
        "alone\n"
        "twice=first\n"
        "twice=second\n"
        "equals=a=b\n"
        "\r\n   indented=yes\r"
        "cr=only\r"
        "last=no newline";
    vqres_test::writeTree(dir.path(), {{"common.properties", common}});
    const std::vector<std::string> peer = java({dir / "common.properties"});
    ASSERT_EQ(peer.size(), 1u);
    EXPECT_EQ(ours(dir / "common.properties"), peer[0]);
}

// Where this grammar differs from java.util.Properties on purpose: blanks after the separator
// are kept, keys have no escapes, \u may end early, and a form feed is not a blank.
TEST(ResourcesPropertyFile, DeliberateDifferencesFromJavaProperties) {
    WorkDir dir;
    const struct {
        const char* file;
        const char* text;
        const char* ours;
        const char* java;
    } cases[] = {
        {"blank.properties", "key = value\n", "key\t value\n", "key\tvalue\n"},
        {"tab.properties", "key\t=\tvalue\n", "key\t\\u0009value\n", "key\tvalue\n"},
        {"keyescape.properties", "a\\ b=c\n", "a\\u005C\tb=c\n", "a b\tc\n"},
        {"keyunicode.properties", "\\u0041=x\n", "\\u005Cu0041\tx\n", "A\tx\n"},
        {"shortu.properties", "k=\\u41x\n", "k\tA\n", "!\n"},
        {"formfeed.properties", "\fk=v\n", "\\u000Ck\tv\n", "k\tv\n"},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        vqres_test::writeTree(dir.path(), {{c.file, c.text}});
        paths.push_back(dir / c.file);
    }
    // Results are matched to cases by position, so the paths must be passed in the order of the
    // table.
    const std::vector<std::string> peer = java(paths);
    ASSERT_EQ(peer.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(ours(paths[i]), cases[i].ours) << cases[i].file;
        EXPECT_EQ(peer[i], cases[i].java) << cases[i].file;
    }
}

}  // namespace
