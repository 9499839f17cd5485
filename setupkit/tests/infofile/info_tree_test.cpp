// Tests of the info tree: the golden fixtures of each file format read and written back, the
// reader's edge cases as a table, the writer's separators, and the tree operations.
#include "setupkit/info_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "resource_limits.h"
#include "setupkit/charset_seam.h"
#include "setupkit/whole_file.h"
#include "vqtest/child.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::dataFile;
using vqtest::readFile;
using vqtest::TempDir;
using vqtest::writeFile;

// A readable, order-preserving rendering of a tree: "H" header, "V" values, "L" lists, "B"
// booleans, "S" sections with their content indented.
std::string dump(const ADM_piTree* tree, const std::string& indent = "") {
    // Entries come out by kind, in the order values, lists, booleans, sections, and within a kind
    // in stored order. A boolean that stood between two values in the file therefore appears after
    // both of them in the expected strings of these tests.
    std::string out;
    if (tree->header != nullptr) out += indent + "H " + tree->header + "\n";
    for (int i = 0; i < tree->valueCount; ++i)
        out += indent + "V " + tree->valueNames[i] + "=" + tree->values[i] + "\n";
    for (int i = 0; i < tree->listCount; ++i) {
        out += indent + "L " + tree->lists[i].name + "=";
        // Items are joined by '|' although the files use ',', so a value still holding the text
        // "a,b" cannot be mistaken for a list of the two items a and b.
        for (int k = 0; k < tree->lists[i].count; ++k)
            out += std::string(k > 0 ? "|" : "") + tree->lists[i].items[k];
        out += "\n";
    }
    for (int i = 0; i < tree->booleanCount; ++i)
        out += indent + "B " + tree->booleanNames[i] + "=" + (tree->booleans[i] ? "1" : "0") + "\n";
    // Sections recurse with two more blanks of indent. A tree's format does not show in the
    // rendering, so tests that care about it check the format field themselves.
    for (int i = 0; i < tree->sectionCount; ++i)
        out += indent + "S " + tree->sections[i].name + "\n" +
               dump(tree->sections[i].tree, indent + "  ");
    return out;
}

// ADM_pi_init takes a path, so the text goes through a real file. The rendering is taken before
// ADM_pi_done because dump reads the tree's own strings.
std::string readText(const std::string& text, int format) {
    TempDir dir;
    writeFile(dir.file("in"), text);
    ADM_piTree* tree = ADM_pi_init(dir.file("in").c_str(), format);
    std::string out = dump(tree);
    ADM_pi_done(tree);
    return out;
}

std::string writeText(const ADM_piTree* tree) {
    TempDir dir;
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a string. After a failed write the helper goes on and the caller's
    // comparison fails as well.
    EXPECT_EQ(ADM_pi_write(tree, dir.file("out").c_str()), 0);
    return readFile(dir.file("out"));
}

// --- Golden fixtures: one per kind of file -------------------------------------------------

struct Fixture {
    const char* input;
    int format;
    // Names a data file holding the exact bytes the writer must produce, not a rendering by dump.
    const char* expected;
    const char* listName;  // a list operation on this name before writing, or null
};

TEST(InfoFileFixtures, ReadAndWriteBackAsExpected) {
    // product.inf and answers.inf come twice: once with Components left as the value that was
    // read, once split into a list, because the two are written differently.
    const Fixture fixtures[] = {
        {"suite_setup.inf", 0, "suite_setup.expected", nullptr},
        {"product.inf", 0, "product.expected", nullptr},
        {"product.inf", 0, "product.aslist.expected", "Components"},
        {"answers.inf", 1, "answers.expected", nullptr},
        {"answers.inf", 1, "answers.aslist.expected", "Components"},
        {"installed_setup.inf", 1, "installed_setup.expected", nullptr},
        {"admpw.colon", 2, "admpw.expected", nullptr},
        {"extraction.log", 0, "extraction.expected", nullptr},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(std::string(f.input) + " -> " + f.expected);
        ADM_piTree* tree = ADM_pi_init(dataFile(f.input).c_str(), f.format);
        if (f.listName != nullptr) ADM_pi_2List(tree, f.listName);
        std::string written = writeText(tree);
        EXPECT_EQ(written, readFile(dataFile(f.expected)));
        ADM_pi_done(tree);

        // What was written reads back into the same tree and writes the same bytes again.
        TempDir dir;
        writeFile(dir.file("again"), written);
        ADM_piTree* again = ADM_pi_init(dir.file("again").c_str(), f.format);
        // Without this second split the text would differ in format 0: a value is written with
        // blanks after its name ("Components   core,docs"), a list with a colon ("Components:
        // core,docs").
        if (f.listName != nullptr) ADM_pi_2List(again, f.listName);  // a list reads back as a value
        EXPECT_EQ(writeText(again), written);
        ADM_pi_done(again);
    }
}

TEST(InfoFileFixtures, ProductFileContent) {
    // The format argument is left out and defaults to 0. A '?' after the name makes a boolean
    // there; the words True and False alone do not, so Checked and the Visible of docs stay
    // values.
    ADM_piTree* tree = ADM_pi_init(dataFile("product.inf").c_str());
    EXPECT_EQ(dump(tree),
              "V NickName=base\n"
              "V Name=Base Server Components\n"
              "V Version=4.5\n"
              "V Components=core, docs\n"
              "V Checked=True\n"
              "B Visible=1\n"
              "B Mandatory=1\n"
              "S core\n"
              "  V NickName=core\n"
              "  V Archive=core.zip,core2.zip\n"
              "S docs\n"
              "  V NickName=docs\n"
              "  V Visible=False\n");
    EXPECT_EQ(ADM_pi_section(tree, "core")->format, 0);
    ADM_pi_done(tree);
}

TEST(InfoFileFixtures, ColonFileDependsOnTheFormat) {
    // Format 1 cuts at the first '=', which lies inside the URL.
    const struct {
        // For format 1 the second name runs up to the '=' near the end of the line and its value
        // is just QuenthalRoot; dump puts its own '=' between them, so the line looks uncut. The
        // siepid line has no '=', so all of it becomes the name and the value is empty. Formats 0
        // and 2 end both names at the first ':' and keep the later colons and the '=' in the
        // value.
        int format;
        const char* expected;
    } cases[] = {
        {0, "V siepid=secret\nV ConfigURL=ldap://host.example.com:389/o=QuenthalRoot\n"},
        {2, "V siepid=secret\nV ConfigURL=ldap://host.example.com:389/o=QuenthalRoot\n"},
        {1, "V siepid:   secret=\nV ConfigURL:   ldap://host.example.com:389/o=QuenthalRoot\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ADM_piTree* tree = ADM_pi_init(dataFile("admpw.colon").c_str(), c.format);
        EXPECT_EQ(dump(tree), c.expected);
        ADM_pi_done(tree);
    }
}

TEST(InfoFileFixtures, AnswerFileSectionsTakeTheTopFormat) {
    ADM_piTree* tree = ADM_pi_init(dataFile("answers.inf").c_str(), 1);
    // A line without '=' is kept as a name with an empty value. EXPECT_STREQ tells an empty string
    // from a null pointer, so this also proves that the name was found.
    EXPECT_STREQ(ADM_pi_value(tree, "odd line without equals"), "");
    // A section read from a file takes the file's format. One made by ADM_pi_addSection starts
    // with format 0 even under a format 1 tree, as the Sections test shows.
    EXPECT_EQ(ADM_pi_section(tree, "base")->format, 1);
    ADM_pi_done(tree);
}

// --- Reader edge cases ---------------------------------------------------------------------

struct ReadCase {
    const char* what;
    int format;
    const char* text;
    // The tree as dump renders it; an empty string means a tree without a header or entries.
    const char* expected;
};

TEST(InfoFileReader, EdgeCases) {
    // In format 0 a name ends at the first blank, tab, '=', ':' or '?', and blanks before one of
    // those signs are passed over: "D ? true" gives the boolean D, while "Name   Base  Server  "
    // has no sign after its blanks and gives Name with the value "Base  Server". Format 1 looks
    // for '=' and format 2 for ':', which is why "a:b=c" has the name "a:b" in format 1 and "a=b"
    // is wholly a name in format 2.
    const ReadCase cases[] = {
        {"empty file", 0, "", ""},
        {"comments and empty lines only", 0, "# one\n\n#two\n\n", ""},
        {"blank-only lines are skipped", 0, "   \n\t\n", ""},
        {"'#' after blanks is a name", 0, "  # x\n", "V #=x\n"},
        {"format 0 separators", 0, "A value\nB=value\nC: value\nD ? true\nE?false\nF\tx\n",
         "V A=value\nV B=value\nV C=value\nV F=x\nB D=1\nB E=0\n"},
        {"inner blanks kept, outer cut", 0, "Name   Base  Server  \n", "V Name=Base  Server\n"},
        {"empty values", 0, "A\nB=\nC :   \n", "V A=\nV B=\nV C=\n"},
        {"empty values, format 1", 1, "A=\nB=   \n", "V A=\nV B=\n"},
        {"boolean other than true is false", 0, "V ? yes\nW ? TRUE\n", "B V=0\nB W=1\n"},
        {"no continuation lines", 0, "A=one \\\nB=two\n", "V A=one \\\nV B=two\n"},
        {"duplicate keys are both kept", 0, "A 1\na 2\n", "V A=1\nV a=2\n"},
        {"CRLF line ends", 0, "A=1\r\n\r\n[sec]\r\nB c d\r\n", "V A=1\nS sec\n  V B=c d\n"},
        {"CRLF in format 1", 1, "[General]\r\nA=   1\r\n", "V A=1\n"},
        {"format 1 line without '='", 1, "odd line\n", "V odd line=\n"},
        {"format 1 keeps ':' and '?' in names", 1, "a:b=c\nd ? e\n", "V a:b=c\nV d ? e=\n"},
        {"format 1 empty name skipped", 1, "=value\n", ""},
        {"format 2 line without ':'", 2, "a=b\n", "V a=b=\n"},
        {"format 2 name with blanks", 2, "long name:   v\n", "V long name=v\n"},
        {"section name is the first word", 0, "[Sect Two]\nA 1\n", "S Sect\n  V A=1\n"},
        {"a tab does not end a section name", 0, "[Sect\tTwo]\n", "S Sect\tTwo\n"},
        {"cut at the last ']'", 0, "[core] x]\n", "S core]\n"},
        {"']' does not delimit the name", 0, "[core]x]\n", "S core]x\n"},
        {"section line without ']'", 0, "[core\nA 1\n", "S core\n  V A=1\n"},
        {"section line without line end", 0, "A 1\n[core]", "V A=1\nS core\n"},
        {"empty section names are ignored", 0, "[]\n[ ]\nA 1\n", "V A=1\n"},
        {"[General] returns to the top", 0, "[s]\nA 1\n[General]\nB 2\n[general]\nC 3\n",
         "V B=2\nV C=3\nS s\n  V A=1\n"},
        {"duplicate sections are both kept", 0, "[s]\nA 1\n[s]\nA 2\n",
         "S s\n  V A=1\nS s\n  V A=2\n"},
        {"sections never nest", 0, "[a]\n[b]\nX 1\n", "S a\nS b\n  V X=1\n"},
        {"one-word stamp is a section", 0, "[20011108123456Z]\nA 1\n",
         "S 20011108123456Z\n  V A=1\n"},
        {"five words make a header", 0, "[Farrowend suite installed on host]\nA 1\n",
         "H Farrowend suite installed on host\nV A=1\n"},
        {"four words make a section", 0, "[one two three four]\n", "S one\n"},
        {"second header stops reading", 0, "[a b c d e]\nA 1\n[f g h i j]\nB 2\n",
         "H a b c d e\nV A=1\n"},
        {"a header per section", 0, "[a b c d e]\n[s]\n[f g h i j]\nB 2\n",
         "H a b c d e\nS s\n  H f g h i j\n  V B=2\n"},
        {"latest-installation-date is ignored", 0, "[s]\n[(Latest-Installation-Date) 2001]\nA 1\n",
         "S s\n  V A=1\n"},
        {"latest-installation-date with five words is a header", 0,
         "[(latest-installation-date) a b c d]\n", "H (latest-installation-date) a b c d\n"},
        {"bytes above 0x7f are not blanks", 0, "N\xa0x v\n", "V N\xa0x=v\n"},
    };
    // Bracketed lines are told apart by their words. Five or more make a header, fewer make a
    // section named by the first word, so "[one two three four]" opens the section one. A header
    // belongs to the tree being filled: one at the top and one inside [s] are both kept, but a
    // second one for the same tree ends the reading, and the "B 2" after it is lost.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The text becomes a std::string from a plain pointer here and so ends at its first NUL;
        // input with NUL bytes needs a test that gives the length.
        EXPECT_EQ(readText(c.text, c.format), c.expected);
    }
}

TEST(InfoFileReader, MissingFileGivesEmptyTree) {
    // A path that cannot be opened still gives a tree with the format asked for. A caller cannot
    // tell a missing file from an empty one by this result and must look for the file itself if
    // that matters.
    ADM_piTree* tree = ADM_pi_init("/nonexistent/setup.inf", 1);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->format, 1);
    EXPECT_EQ(dump(tree), "");
    ADM_pi_done(tree);
    ADM_piTree* none = ADM_pi_init(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->format, 0);
    ADM_pi_done(none);
    // Releasing a null tree is allowed, so cleanup code needs no check of its own.
    ADM_pi_done(nullptr);
}

TEST(InfoFileReader, NulBytesEndTheTextOfALine) {
    // The length 20 is given because a plain literal would end after "A 1". The second line starts
    // with a NUL and so counts as empty: its [x] opens no section, and B lands at the top. A
    // changed text needs its bytes counted again.
    EXPECT_EQ(readText(std::string("A 1\0hidden\n\0[x]\nB 2\n", 20), 0), "V A=1\nV B=2\n");
}

TEST(InfoFileReader, DirectoryGivesEmptyTree) {
    TempDir dir;
    // On Linux a directory can be opened for reading and only the read fails, so this takes
    // another way through the reader than a missing file does.
    ADM_piTree* tree = ADM_pi_init(dir.path().c_str());
    EXPECT_EQ(dump(tree), "");
    ADM_pi_done(tree);
}

TEST(InfoFileReader, LongLinesAreReadWhole) {
    // The first line has 5000 + 1 + 3000 = 8001 bytes before its line end. A reader that worked in
    // fixed pieces would break it into several entries or cut the value short.
    std::string name(5000, 'n');
    std::string value(3000, 'v');
    std::string section(2000, 's');
    EXPECT_EQ(readText(name + " " + value + "\n[" + section + "]\n", 0),
              "V " + name + "=" + value + "\nS " + section + "\n");
}

TEST(InfoFileReader, MissingSectionsAreNotFound) {
    ADM_piTree* tree = ADM_pi_init(dataFile("suite_setup.inf").c_str());
    // Section names are matched without regard to case. The file has two sections, at 0 and 1, so
    // 2 is the first index past the end; both that and a negative index give null.
    EXPECT_NE(ADM_pi_section(tree, "BASE"), nullptr);
    EXPECT_EQ(ADM_pi_section(tree, "docs"), nullptr);
    EXPECT_EQ(ADM_pi_nsection(tree, 2), nullptr);
    EXPECT_EQ(ADM_pi_sectName(tree, -1), nullptr);
    EXPECT_STREQ(ADM_pi_sectName(tree, 1), "mail");
    ADM_pi_done(tree);
}

// Lines the writer must produce for a tree: one per header, value, list and boolean, and two
// (blank line and name) per section.
int expectedLines(const ADM_piTree* tree) {
    // The comparison with nullptr adds 1 for a header and 0 without one. For sampleTree the sum is
    // one value, one list, one boolean and 2 + 1 for the section with its value: 6 lines, which is
    // what SeparatorsPerFormat expects in format 0.
    int n = (tree->header != nullptr) + tree->valueCount + tree->listCount + tree->booleanCount;
    for (int i = 0; i < tree->sectionCount; ++i) n += 2 + expectedLines(tree->sections[i].tree);
    return n;
}

TEST(InfoFileReader, ArbitraryBytesGiveOneLinePerEntry) {
    // Broken files must neither crash the reader (ASan watches) nor make the writer emit an
    // entry over several lines.
    const char alphabet[] = "ab [ ]=:?#\n\r\t\0,\x80\xff";
    // A fixed start makes the same 300 texts on each run, so the round number printed by a failure
    // is enough to find the text again.
    unsigned seed = 12345;
    TempDir dir;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int i = 0; i < 400; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The higher bits are used because the low bits of such a generator repeat after a few
            // steps. Subtracting 1 drops the literal's closing NUL but keeps the one written
            // inside it, which leaves 17 bytes to draw from; the blank stands there twice and is
            // drawn twice as often.
            text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        // The three formats take turns, 100 rounds apiece.
        int format = round % 3;
        writeFile(dir.file("in"), text);
        ADM_piTree* tree = ADM_pi_init(dir.file("in").c_str(), format);
        // Where the random text gave a value named a or A, this turns it into a list or drops it
        // when it holds no items, so the writer meets lists too.
        ADM_pi_2List(tree, "a");
        // The rounds share one output file. ASSERT ends the test here, since going on after a
        // failed write could count the lines of the previous round's text.
        ASSERT_EQ(ADM_pi_write(tree, dir.file("out").c_str()), 0);
        std::string written = readFile(dir.file("out"));
        int lines = 0;
        for (char c : written) lines += c == '\n';
        // The added term is the [General] line, which format 1 writes only when the top has
        // values. Lists and booleans alone do not bring it, and the sections do not get one.
        EXPECT_EQ(lines, expectedLines(tree) + (format == 1 && tree->valueCount > 0)) << round;
        EXPECT_EQ(written.find('\r'), std::string::npos) << round;
        ADM_pi_done(tree);
    }
}

// --- Writer --------------------------------------------------------------------------------

ADM_piTree* sampleTree(int format) {
    // Holds one entry of each kind except a header, so one written text shows the separators of
    // them all. The caller must release the tree with ADM_pi_done, which takes the section with
    // it.
    ADM_piTree* tree = ADM_pi_init(nullptr, format);
    ADM_pi_setValue(tree, "Name", "v");
    ADM_pi_setCapability(tree, "L", "a");
    ADM_pi_setCapability(tree, "L", "b");
    ADM_pi_setBoolean(tree, "Flag", "TRUE");
    ADM_pi_setValue(ADM_pi_addSection(tree, "s"), "X", "y");
    return tree;
}

TEST(InfoFileWriter, SeparatorsPerFormat) {
    // A number other than 1 or 2 is written like format 0, as the row with 7 shows. The flag set
    // as "TRUE" comes out as "true", and list items are joined by a comma without a blank.
    const struct {
        int format;
        const char* expected;
    } cases[] = {
        {0, "Name   v\nL:   a,b\nFlag?   true\n\n[s]\nX   y\n"},
        {1, "[General]\nName=   v\nL=   a,b\nFlag=   true\n\n[s]\nX=   y\n"},
        {2, "Name:   v\nL:   a,b\nFlag:   true\n\n[s]\nX:   y\n"},
        {7, "Name   v\nL:   a,b\nFlag?   true\n\n[s]\nX   y\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ADM_piTree* tree = sampleTree(c.format);
        EXPECT_EQ(writeText(tree), c.expected);
        ADM_pi_done(tree);
    }
}

TEST(InfoFileWriter, GeneralOnlyWithTopValuesInFormat1) {
    // The top has a list but no value, so the [General] line is left out although the list itself
    // is still written before the first section.
    ADM_piTree* tree = ADM_pi_init(nullptr, 1);
    ADM_pi_setCapability(tree, "L", "a");
    ADM_pi_setValue(ADM_pi_addSection(tree, "s"), "X", "y");
    EXPECT_EQ(writeText(tree), "L=   a\n\n[s]\nX=   y\n");
    ADM_pi_done(tree);
}

TEST(InfoFileWriter, HeaderComesFirst) {
    ADM_piTree* tree = ADM_pi_init(nullptr, 1);
    // The stamp has five words, which is what lets it read back as a header; a one-word stamp
    // would come back as a section. [General] stands before it and does no harm on reading,
    // because it just returns to the top, where the header belongs.
    ADM_pi_timeStamp(tree, "Farrowend suite installed on host");
    ADM_pi_setValue(tree, "A", "1");
    std::string written = writeText(tree);
    EXPECT_EQ(written, "[General]\n[Farrowend suite installed on host]\nA=   1\n");
    EXPECT_EQ(readText(written, 1), "H Farrowend suite installed on host\nV A=1\n");
    ADM_pi_done(tree);
}

TEST(InfoFileWriter, BooleansOfFormats1And2ReadBackAsValues) {
    for (int format : {1, 2}) {
        SCOPED_TRACE(format);
        ADM_piTree* tree = ADM_pi_init(nullptr, format);
        // These formats write "Visible=   false" and "Visible:   false" without a '?', and the
        // reader has nothing else to know a boolean by. Code that reads such a file back must ask
        // for a value.
        ADM_pi_setBoolean(tree, "Visible", "False");
        EXPECT_EQ(readText(writeText(tree), format), "V Visible=false\n");
        ADM_pi_done(tree);
    }
}

TEST(InfoFileWriter, ListReadsBackAsValueThenItems) {
    ADM_piTree* tree = ADM_pi_init(nullptr, 0);
    for (const char* item : {"a", "b", "c"}) ADM_pi_setCapability(tree, "Components", item);
    TempDir dir;
    ADM_pi_write(tree, dir.file("l").c_str());
    ADM_pi_done(tree);
    EXPECT_EQ(readFile(dir.file("l")), "Components:   a,b,c\n");
    ADM_piTree* back = ADM_pi_init(dir.file("l").c_str());
    EXPECT_STREQ(ADM_pi_value(back, "Components"), "a,b,c");
    // Splitting moves the text from the values to the lists: the rendering afterwards has the list
    // and no longer the value.
    ADM_pi_2List(back, "Components");
    EXPECT_EQ(dump(back), "L Components=a|b|c\n");
    ADM_pi_done(back);
}

TEST(InfoFileWriter, LineEndsInsideTextsBecomeBlanks) {
    ADM_piTree* tree = ADM_pi_init(nullptr, 1);
    // Each line end character becomes one blank, so "\r\n" leaves two. The header keeps its five
    // words and stays a header, and "Injected=" stays inside the value because format 1 cuts at
    // the first '='. The section "s\nt" is written as [s t] but reads back as s, since the first
    // word is its name.
    ADM_pi_timeStamp(tree, "a b\nc d e");
    ADM_pi_setValue(tree, "ServerRoot", "/srv/root\nInjected=   yes");
    ADM_pi_setValue(tree, "Two\r\nLines", "x");
    ADM_pi_setCapability(tree, "L", "i\nj");
    ADM_pi_setValue(ADM_pi_addSection(tree, "s\nt"), "X", "y");
    std::string written = writeText(tree);
    EXPECT_EQ(written,
              "[General]\n[a b c d e]\nServerRoot=   /srv/root Injected=   yes\n"
              "Two  Lines=   x\nL=   i j\n\n[s t]\nX=   y\n");
    EXPECT_EQ(readText(written, 1),
              "H a b c d e\nV ServerRoot=/srv/root Injected=   yes\nV Two  Lines=x\nV L=i j\n"
              "S s\n  V X=y\n");
    ADM_pi_done(tree);
}

TEST(InfoFileWriter, UnopenablePathFails) {
    ADM_piTree* tree = sampleTree(0);
    EXPECT_EQ(ADM_pi_write(tree, "/nonexistent/dir/out.inf"), -1);
    EXPECT_EQ(ADM_pi_write(nullptr, "/tmp/never"), -1);
    ADM_pi_done(tree);
}

// A tree whose file is some 40 KB, and that file's text.
ADM_piTree* largeTree(std::string* text) {
    ADM_piTree* tree = ADM_pi_init(nullptr, 1);
    // Each line is 7 bytes of name, 4 of separator, 28 of value and a line end, 40 in all; with
    // the 10 bytes of [General] the file has 40010. That is well over the limit of 16384 used
    // below, so the write is stopped partway. A shorter tree could slip under the limit and test
    // nothing.
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Key%04d", i);
        ADM_pi_setValue(tree, name, "a value of some thirty bytes");
    }
    *text = writeText(tree);
    return tree;
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link is reported as a link. A name that cannot be looked
    // up gives 0, which equals none of the modes expected here.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::string namesIn(const std::string& dir) {
    // The -A option also lists names that start with a dot, and so shows a pending file left
    // behind.
    return vqtest::capture("ls -A " + vqtest::quote(dir));
}

// A file that cannot be written whole stays as it was: on a full disk (a file-size limit stands
// for one on any file system) and without a descriptor to write it with the write fails, and
// after a kill in the middle of it the new text lies only under the pending name, which the next
// write takes over. A device that refuses the text fails the write too.
TEST(InfoFileWriter, AFileThatCannotBeWrittenWholeStaysAsItWas) {
    // A write beyond a file-size limit raises SIGXFSZ, which ends a process by default; a process
    // that ignores the signal gets a failed write instead. The first row expects the failed write
    // and the third the kill.
    const struct {
        const char* name;
        std::function<void()> limit;
        bool killed;
    } cases[] = {
        {"full disk", [] { kittest::limitFileSize(16384); }, false},
        {"no descriptor left", [] { kittest::leaveDescriptors(0); }, false},
        {"killed at the write", [] { kittest::limitFileSize(16384, true); }, true},
    };
    std::string text;
    ADM_piTree* tree = largeTree(&text);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, so the pending file left by the kill cannot appear in
        // another case's listing.
        TempDir dir;
        const std::string path = dir.file("record.inf");
        ASSERT_TRUE(writeFile(path, "[General]\nOld=   text\n", 0640));
        // The mode given when a file is created is cut by the umask; chmod is not, so the later
        // check for 0640 holds under any umask.
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        // The limits apply to a whole process, so they are set in a child and the test itself can
        // still write afterwards. The tree was built before, with no limit in force.
        vqtest::ChildResult r = vqtest::runInChild([&] {
            c.limit();
            std::printf("%d\n", ADM_pi_write(tree, path.c_str()));
        });
        // A killed child gives the status -1 and no output, as it ends before the printf. In the
        // other cases the child ends normally and prints the -1 that ADM_pi_write returned.
        EXPECT_EQ(r.status, c.killed ? -1 : 0);
        EXPECT_EQ(r.out, c.killed ? "" : "-1\n");
        EXPECT_EQ(readFile(path), "[General]\nOld=   text\n");
        EXPECT_EQ(modeOf(path) & 07777, 0640u);
        // The pending name is the file's own with a dot before and .new after it, in the same
        // folder. A write that fails removes it; after a kill nobody could.
        EXPECT_EQ(namesIn(dir.path()), c.killed ? ".record.inf.new\nrecord.inf\n" : "record.inf\n");

        // With room, the whole text replaces the old one and nothing else stays.
        EXPECT_EQ(ADM_pi_write(tree, path.c_str()), 0);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 40 KB.
        EXPECT_TRUE(readFile(path) == text);
        EXPECT_EQ(modeOf(path) & 07777, 0640u);
        EXPECT_EQ(namesIn(dir.path()), "record.inf\n");
    }
    // /dev/full can be opened like a file but answers writes with "no space left", so the -1 has
    // to come from the writing, not from the opening.
    EXPECT_EQ(ADM_pi_write(tree, "/dev/full"), -1);
    ADM_pi_done(tree);
}

// The new text takes the old file's place as it was: a link stays a link to the file that is
// replaced, an owner-only file stays so (and, written by root, its owner's), and a new file gets
// the umask's mode as a created file would.
TEST(InfoFileWriter, TheReplacedFileKeepsItsModeOwnerAndLinks) {
    TempDir dir;
    ADM_piTree* tree = sampleTree(1);
    const std::string target = dir.file("target.inf"), link = dir.file("link.inf");
    ASSERT_TRUE(writeFile(target, "old\n", 0600));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    // Only root may give a file to another user, so the owner is changed, and checked later, in
    // runs as root alone.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    // The link holds a relative name, which counts from the link's own folder and not from the
    // working directory of the test.
    ASSERT_EQ(symlink("target.inf", link.c_str()), 0);
    ASSERT_EQ(ADM_pi_write(tree, link.c_str()), 0);
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(readFile(target), writeText(tree));
    EXPECT_EQ(modeOf(target) & 07777, 0600u);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
    }

    // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The umask belongs to the
    // whole process, so it is put back before anything else creates a file.
    const mode_t mask = umask(027);
    EXPECT_EQ(ADM_pi_write(tree, dir.file("new.inf").c_str()), 0);
    umask(mask);
    EXPECT_EQ(modeOf(dir.file("new.inf")) & 07777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), "link.inf\nnew.inf\ntarget.inf\n");
    ADM_pi_done(tree);
}

// A private file gets exactly its mode, whether new or replacing one, whatever the umask and the
// old file's mode; a failed write leaves the old file; a link in its place is refused and the file
// it names stays as it was.
TEST(InfoFileWriter, PrivateFileGetsItsModeAndFollowsNoLink) {
    TempDir dir;
    const std::string file = dir.file("private.inf"), victim = dir.file("victim");
    // The inner function keeps a copy of the pointer, not of the text; that is enough for string
    // literals, which live as long as the program. fputs returns a negative number on failure,
    // which becomes the false that reports a failed write.
    auto writing = [](const char* text) {
        return [text](FILE* out) { return std::fputs(text, out) >= 0; };
    };
    // This umask takes away even the owner's write bit: a file created with 0600 would end up as
    // 0400. The 0600 expected below therefore shows that the mode does not depend on the umask.
    const mode_t mask = umask(0277);
    EXPECT_EQ(vq::replacePrivateFile(file, 0600, writing("new\n")), 0);
    umask(mask);
    EXPECT_EQ(readFile(file), "new\n");
    EXPECT_EQ(modeOf(file) & 07777, 0600u);
    // The old file is opened up to 0644 first, to show that the mode asked for wins. ADM_pi_write
    // does the opposite and keeps the mode of the file it replaces.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(vq::replacePrivateFile(file, 0600, writing("replaced\n")), 0);
    EXPECT_EQ(readFile(file), "replaced\n");
    EXPECT_EQ(modeOf(file) & 07777, 0600u);
    // A writer function that returns false stands for a failed write: the call gives -1 and the
    // text of the replacement before it stays.
    EXPECT_EQ(vq::replacePrivateFile(file, 0600, [](FILE*) { return false; }), -1);
    EXPECT_EQ(readFile(file), "replaced\n");

    ASSERT_TRUE(writeFile(victim, "untouched\n", 0644));
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), file.c_str()), 0);
    // Cleared first, so that the ELOOP checked below comes from this call. ADM_pi_write, by
    // contrast, follows a link and replaces the file it names.
    errno = 0;
    EXPECT_EQ(vq::replacePrivateFile(file, 0600, writing("through\n")), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(readFile(victim), "untouched\n");
    EXPECT_EQ(modeOf(victim) & 07777, 0644u);
    EXPECT_EQ(namesIn(dir.path()), "private.inf\nvictim\n");
}

TEST(InfoFileWriter, NullPathWritesToStandardOutputAndLeavesItOpen) {
    TempDir dir;
    ADM_piTree* tree = ADM_pi_init(nullptr, 2);
    ADM_pi_setValue(tree, "siepid", "secret");
    std::string text;
    {
        vqtest::OutputCapture out;
        EXPECT_EQ(ADM_pi_write(tree, nullptr), 0);
        // fcntl fails with -1 on a closed descriptor, so this shows that the write left descriptor
        // 1 open. The second write and the fputs show the same for the stdout stream.
        EXPECT_NE(fcntl(1, F_GETFD), -1);
        EXPECT_EQ(ADM_pi_write(tree, nullptr), 0);
        fputs("still open\n", stdout);
        // The text is fetched while the capture still exists but compared after the block, when a
        // failure message can reach the real output again.
        text = out.text();
    }
    EXPECT_EQ(text, "siepid:   secret\nsiepid:   secret\nstill open\n");
    ADM_pi_done(tree);
}

TEST(InfoFileWriter, WriteTreeWritesOneSection) {
    ADM_piTree* tree = sampleTree(1);
    TempDir dir;
    FILE* out = fopen(dir.file("w").c_str(), "w");
    // The format passed here decides the separators, not the 1 the tree was made with. A section
    // written alone has neither its [s] line nor the blank line before it.
    ADM_pi_writeTree(ADM_pi_section(tree, "s"), out, 2);
    ADM_pi_writeTree(nullptr, out, 2);
    fclose(out);
    EXPECT_EQ(readFile(dir.file("w")), "X:   y\n");
    ADM_pi_done(tree);
}

// --- Tree operations -----------------------------------------------------------------------

TEST(InfoTree, Values) {
    ADM_piTree* tree = ADM_pi_init(nullptr);
    ADM_pi_setValue(tree, "A", "1");
    ADM_pi_setValue(tree, "B", "2");
    // Names match without regard to case: this replaces the text of A, which keeps its place and
    // its spelling. A null tree, name or value leaves the tree unchanged, so C does not appear.
    // addValue skips the look-up and appends, which is how a second B comes about.
    ADM_pi_setValue(tree, "a", "3");
    ADM_pi_setValue(tree, nullptr, "x");
    ADM_pi_setValue(tree, "C", nullptr);
    ADM_pi_setValue(nullptr, "C", "x");
    addValue(tree, "", "empty name");
    addValue(tree, "B", "second B");
    EXPECT_EQ(dump(tree), "V A=3\nV B=2\nV B=second B\n");
    // Setting a value to its own stored text, or to a part of it, is safe.
    ADM_pi_setValue(tree, "B", "prefix-text");
    char* stored = ADM_pi_value(tree, "b");
    ADM_pi_setValue(tree, "B", stored);
    // Setting a value to its own text keeps the stored string where it was, so the pointer is
    // unchanged. With stored + 7 the new text is the tail "text" of "prefix-text"; releasing the
    // old string before copying would read freed memory.
    EXPECT_EQ(ADM_pi_value(tree, "B"), stored);
    ADM_pi_setValue(tree, "B", stored + 7);
    EXPECT_STREQ(ADM_pi_value(tree, "B"), "text");
    ADM_pi_delValue(tree, "A");
    ADM_pi_delValue(tree, "missing");
    // Removes the first B, now "text", and leaves the later one, which look-ups find from then on.
    ADM_pi_delValue(tree, "b");
    EXPECT_EQ(dump(tree), "V B=second B\n");
    EXPECT_EQ(ADM_pi_value(tree, nullptr), nullptr);
    ADM_pi_done(tree);
}

TEST(InfoTree, Booleans) {
    ADM_piTree* tree = ADM_pi_init(nullptr);
    ADM_pi_setBoolean(tree, "Visible", "TRUE");
    ADM_pi_setBoolean(tree, "visible", "false");
    // ADM_pi_setBoolean accepts true and false in either case and ignores other words and null, so
    // Other is not made. addBoolean is looser: it takes "yes" and stores it as false.
    ADM_pi_setBoolean(tree, "Other", "maybe");
    ADM_pi_setBoolean(tree, "Other", nullptr);
    addBoolean(tree, "", "true");
    addBoolean(tree, "Loose", "yes");
    EXPECT_EQ(dump(tree), "B Visible=0\nB Loose=0\n");
    EXPECT_EQ(ADM_pi_canDo(tree, "VISIBLE", nullptr), 0);
    ADM_pi_setBoolean(tree, "Visible", "True");
    EXPECT_EQ(ADM_pi_canDo(tree, "Visible", nullptr), 1);
    // A missing name gives -1, which C counts as true. Callers must compare with 1 instead of
    // using the result as a condition.
    EXPECT_EQ(ADM_pi_canDo(tree, "Missing", nullptr), -1);
    ADM_pi_done(tree);
}

TEST(InfoTree, SplittingValuesIntoLists) {
    // Blanks around items are cut, empty items are dropped, and of items that differ only in case
    // the first is kept: "a,A,b,a" gives a and b. When no item is left, as for " , ,,", the value
    // goes and no list is made. A tab inside an item stays.
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"a, b,c", "L C=a|b|c\n"},  {"a,A,b,a", "L C=a|b\n"},   {" , ,,", ""}, {"", ""},
        {"a\tb,c", "L C=a\tb|c\n"}, {"single", "L C=single\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ADM_piTree* tree = ADM_pi_init(nullptr);
        ADM_pi_setValue(tree, "C", c.value);
        ADM_pi_2List(tree, "c");
        EXPECT_EQ(dump(tree), c.expected);
        ADM_pi_2List(tree, "c");  // nothing left to split
        EXPECT_EQ(dump(tree), c.expected);
        ADM_pi_done(tree);
    }
}

TEST(InfoTree, SplittingMergesIntoAnExistingList) {
    ADM_piTree* tree = ADM_pi_init(nullptr);
    ADM_pi_setCapability(tree, "C", "x");
    // Of the items y and X, the second equals the x already in the list, so only y is added, at
    // the end.
    ADM_pi_setValue(tree, "C", "y, X");
    ADM_pi_2List(tree, "C");
    EXPECT_EQ(dump(tree), "L C=x|y\n");
    ADM_pi_done(tree);
}

TEST(InfoTree, Lists) {
    ADM_piTree* tree = ADM_pi_init(nullptr);
    ADM_pi_setCapability(tree, "Components", "mail");
    ADM_pi_setCapability(tree, "components", "MAIL");
    ADM_pi_setCapability(tree, "Components", "base");
    ADM_pi_setCapability(tree, "", "x");
    ADM_pi_setCapability(tree, nullptr, "x");
    ADM_pi_setCapability(tree, "Other", nullptr);
    EXPECT_EQ(dump(tree), "L Components=mail|base\n");
    EXPECT_EQ(addList(tree, ""), nullptr);
    // Adding a list whose name exists gives back the existing one instead of making a second.
    EXPECT_EQ(addList(tree, "COMPONENTS"), getList(tree, "Components"));

    char** items = nullptr;
    // The result is the number of items, or -1 when there is no such list; 0 means a list that is
    // empty. The pointer for the items may be null when just the number is wanted, as further
    // down.
    EXPECT_EQ(ADM_pi_list(tree, "COMPONENTS", &items), 2);
    EXPECT_STREQ(items[1], "base");
    EXPECT_EQ(ADM_pi_list(tree, "missing", &items), -1);
    EXPECT_EQ(ADM_pi_canDo(tree, "Components", "Base"), 1);
    EXPECT_EQ(ADM_pi_canDo(tree, "Components", "docs"), 0);
    EXPECT_EQ(ADM_pi_canDo(tree, "missing", "docs"), -1);

    ADM_pi_delCapability(tree, "Components", "MAIL");
    ADM_pi_delCapability(tree, "Components", "BASE");
    ADM_pi_delCapability(tree, "Components", "none");
    EXPECT_EQ(ADM_pi_list(tree, "Components", nullptr), 0);  // the empty list stays
    ADM_pi_delList(tree, "components");
    EXPECT_EQ(ADM_pi_list(tree, "Components", nullptr), -1);
    ADM_pi_done(tree);
}

TEST(InfoTree, Sections) {
    ADM_piTree* tree = ADM_pi_init(nullptr, 1);
    ADM_piTree* first = ADM_pi_addSection(tree, "core");
    ADM_piTree* second = ADM_pi_addSection(tree, "Core");
    EXPECT_EQ(first->format, 0);
    EXPECT_EQ(ADM_pi_section(tree, "CORE"), second);  // lookups find the last
    EXPECT_EQ(ADM_pi_nsection(tree, 0), first);
    // Marks the second section, so that the rendering after the deletion shows which of the two
    // was kept.
    ADM_pi_setValue(second, "Kept", "yes");
    ADM_pi_delSection(tree, "core");  // deletion removes the first
    EXPECT_EQ(dump(tree), "S Core\n  V Kept=yes\n");
    EXPECT_EQ(ADM_pi_addSection(tree, nullptr), nullptr);
    ADM_pi_delSection(tree, "missing");
    EXPECT_EQ(tree->sectionCount, 1);
    ADM_pi_done(tree);
}

TEST(InfoTree, LookUpsInALargeFileKeepWhichOfEqualNamesIsFound) {
    // More names than a look-up scans; equal names differ in case.
    std::string text;
    // Together with the pairs below this makes 22 values and 22 sections. For values the first of
    // equal names answers, for sections the last, and the checks that follow hold both rules
    // through deletions and renames.
    for (int i = 0; i < 20; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "Dup=first\nDUP=second\n";
    for (int i = 0; i < 20; ++i) text += "[s" + std::to_string(i) + "]\n";
    text += "[Twin]\nx=1\n[TWIN]\nx=2\n";
    TempDir dir;
    writeFile(dir.file("in"), text);
    ADM_piTree* tree = ADM_pi_init(dir.file("in").c_str(), 1);
    EXPECT_STREQ(ADM_pi_value(tree, "dup"), "first");
    EXPECT_STREQ(ADM_pi_value(tree, "K19"), "19");
    EXPECT_STREQ(ADM_pi_value(ADM_pi_section(tree, "twin"), "x"), "2");

    ADM_pi_delValue(tree, "dUp");  // the first goes, the second is found
    EXPECT_STREQ(ADM_pi_value(tree, "dup"), "second");
    ADM_pi_delValue(tree, "dup");
    EXPECT_EQ(ADM_pi_value(tree, "dup"), nullptr);
    ADM_pi_setValue(tree, "DUP", "third");  // appended again
    EXPECT_STREQ(ADM_pi_value(tree, "dup"), "third");
    // k3 stands before k4, so once renamed it is the first of that name: the look-up gives "3",
    // and the old k4 with its "4" is hidden behind it.
    ADM_pi_rename(tree, "k3", "K4");  // two of that name now: the earlier one is found
    EXPECT_STREQ(ADM_pi_value(tree, "k4"), "3");
    EXPECT_EQ(ADM_pi_value(tree, "k3"), nullptr);

    ADM_pi_delSection(tree, "TWIN");  // the first goes, the last is still found
    EXPECT_STREQ(ADM_pi_value(ADM_pi_section(tree, "twin"), "x"), "2");
    ADM_pi_delSection(tree, "twin");
    EXPECT_EQ(ADM_pi_section(tree, "twin"), nullptr);
    ADM_piTree* again = ADM_pi_addSection(tree, "Twin");
    EXPECT_EQ(ADM_pi_section(tree, "TWIN"), again);
    ADM_pi_delSection(tree, "s0");  // the sections after it move up and are still found
    // With s0 gone, s1 is at index 0 and s19 at 18, hence i - 1. An index that still held the old
    // positions would answer one section too far.
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ(ADM_pi_section(tree, ("S" + std::to_string(i)).c_str()),
                  ADM_pi_nsection(tree, i - 1));
    ADM_pi_rename(tree, "twin", "s5");  // the renamed section is now the last s5
    EXPECT_EQ(ADM_pi_section(tree, "s5"), again);
    ADM_pi_done(tree);
}

TEST(InfoTree, NamesThatAgreeInTheirFirstBytesAreToldApart) {
    // Without regard to ASCII case they share fifteen bytes or more, or differ only past them,
    // or only in a byte that ASCII does not fold; the last two pairs have equal hashes (FNV-1a of
    // the folded bytes, but for the top bit), so that only their bytes tell them apart.
    const char* const names[] = {
        "ProductComponen",    "ProductComponent",       "ProductComponents",
        "productcomponentS2", "PRODUCTCOMPONENU",       "\xc4rger",
        "\xe4rger",           "ProductComponent-Extra", "Section-288904",
        "Section-658220",     "ProductComponent-20229", "ProductComponent-130304"};
    ADM_piTree* tree = ADM_pi_init(nullptr);
    // Each value is its own name, so a wrong hit shows in the failure message which entry was
    // found instead.
    for (const char* name : names) addValue(tree, name, name);
    for (const char* name : names) ADM_pi_addSection(tree, name);
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
        std::string other = names[i];
        // Flips the case of ASCII letters only. The bytes 0xc4 and 0xe4 differ in just the bit
        // flipped here but are left alone, so the two names that start with them must remain two
        // entries.
        for (char& c : other)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
        EXPECT_STREQ(ADM_pi_value(tree, other.c_str()), names[i]) << other;
        EXPECT_EQ(ADM_pi_section(tree, other.c_str()), ADM_pi_nsection(tree, i)) << other;
    }
    // One name longer than a stored name and two cut short: sharing the beginning must not be
    // enough for a hit.
    for (const char* absent : {"ProductComponentX", "ProductCompone", "ProductComponent-Extr"})
        EXPECT_EQ(ADM_pi_value(tree, absent), nullptr) << absent;
    ADM_pi_done(tree);
}

TEST(InfoTree, ManyRecordsOfFewNames) {
    // Far more records than names: each name's first value and last section are found.
    ADM_piTree* tree = ADM_pi_init(nullptr);
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Name" + std::to_string(i % 3);
        addValue(tree, name.c_str(), std::to_string(i).c_str());
        ADM_pi_addSection(tree, name.c_str());
    }
    // Of 200 records, numbers 198, 199 and 197 are the last whose remainders by 3 are 0, 1 and 2.
    // The first values are simply 0, 1 and 2.
    const int last[] = {198, 199, 197};
    for (int k = 0; k < 3; ++k) {
        const std::string name = "NAME" + std::to_string(k);
        EXPECT_STREQ(ADM_pi_value(tree, name.c_str()), std::to_string(k).c_str());
        EXPECT_EQ(ADM_pi_section(tree, name.c_str()), ADM_pi_nsection(tree, last[k]));
    }
    // Name1 was given to the records 1, 4, 7 and so on; with the first gone, 4 answers.
    ADM_pi_delValue(tree, "name1");
    EXPECT_STREQ(ADM_pi_value(tree, "name1"), "4");
    ADM_pi_delSection(tree, "name2");  // the first; the last moves up one place
    EXPECT_EQ(ADM_pi_section(tree, "name2"), ADM_pi_nsection(tree, 196));
    ADM_pi_done(tree);
}

// A tree's values and sections changed at random beside a plain list of each, which finds
// names by trying them in order. Thousands of names make the index grow, fill groups of its
// table past the one a name's hash picks, and leave gone names that later names take over.
struct ScannedNames {
    std::vector<std::string> names;
    bool last;  // the last record of a name answers, else the first

    // The plain scan the tree is measured against: it returns the position of the first match, or
    // of the last when searching from the end, and -1 for none. Positions correspond to the tree's
    // own, since the test applies the same appends and removals to both.
    int find(const std::string& name, bool fromEnd) const {
        for (size_t k = 0; k < names.size(); ++k) {
            const size_t i = fromEnd ? names.size() - 1 - k : k;
            if (strcasecmp(names[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
        }
        return -1;
    }
    int answer(const std::string& name) const { return find(name, last); }
};

TEST(InfoTree, LookUpsAgreeWithAScanThroughAddsDeletesAndRenames) {
    unsigned seed = 12345;
    // Draws a number from 0 to n - 1. The seed is fixed and wraps around as unsigned arithmetic
    // does, so each run makes the same sequence of changes.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Value and section names, some long with a shared start, in random case.
    auto pick = [&next](const char* kind) {
        // There are 3000 numbers with and without the long start, so 6000 names of each kind;
        // about a quarter of the draws get the long start. Random capitals make equal names turn
        // up in different spellings.
        std::string name = std::string(next(4) == 0 ? "a-long-shared-start-" : "") + kind +
                           std::to_string(next(3000));
        for (char& c : name)
            if (next(2) == 0) c = static_cast<char>(toupper(c));
        return name;
    };
    ADM_piTree* tree = ADM_pi_init(nullptr);
    ScannedNames values{{}, false};
    std::vector<std::string> texts;  // the values, beside values.names
    ScannedNames sections{{}, true};
    for (int step = 0; step < 6000; ++step) {
        // Of ten draws, four on average set a value, two add a section, and one each goes to
        // deleting a value, renaming a value, deleting a section and renaming sections. Adding
        // outweighs deleting, so the tree grows.
        const unsigned op = next(10);
        if (op < 4) {
            const std::string name = pick("key"), text = std::to_string(step);
            ADM_pi_setValue(tree, name.c_str(), text.c_str());
            // The same rule as in the tree: the first equal name gets the new text and keeps its
            // spelling, else the name is appended.
            const int i = values.answer(name);
            if (i >= 0) {
                texts[static_cast<size_t>(i)] = text;
            } else {
                values.names.push_back(name);
                texts.push_back(text);
            }
        } else if (op == 4) {
            const std::string name = pick("key");
            ADM_pi_delValue(tree, name.c_str());
            const int i = values.answer(name);
            if (i >= 0) {
                values.names.erase(values.names.begin() + i);
                texts.erase(texts.begin() + i);
            }
        } else if (op == 5) {
            const std::string from = pick("key"), to = pick("key");
            ADM_pi_rename(tree, from.c_str(), to.c_str());
            // A rename changes the first value of that name and stops there. Value names hold
            // "key" and section names "part", so a rename of one kind cannot touch the other.
            const int i = values.answer(from);
            if (i >= 0) values.names[static_cast<size_t>(i)] = to;
        } else if (op < 8) {
            const std::string name = pick("part");
            ADM_pi_addSection(tree, name.c_str());
            sections.names.push_back(name);
        } else if (op == 8) {
            const std::string name = pick("part");
            ADM_pi_delSection(tree, name.c_str());
            // Deleting takes the first section of a name although look-ups answer with the last,
            // so this calls find directly instead of answer.
            const int i = sections.find(name, false);
            if (i >= 0) sections.names.erase(sections.names.begin() + i);
        } else {
            const std::string from = pick("part"), to = pick("part");
            ADM_pi_rename(tree, from.c_str(), to.c_str());
            // With no value or boolean of that name, a rename reaches all sections that have it,
            // unlike the single value above.
            for (std::string& name : sections.names)
                if (strcasecmp(name.c_str(), from.c_str()) == 0) name = to;
        }
        // The full comparison runs after steps 1499, 2999, 4499 and 5999. It looks up all 6000
        // possible names of each kind, which would be slow after each step.
        if (step % 1500 != 1499) continue;
        ASSERT_EQ(tree->valueCount, static_cast<int>(values.names.size()));
        ASSERT_EQ(tree->sectionCount, static_cast<int>(sections.names.size()));
        for (int n = 0; n < 3000; ++n) {
            for (const char* start : {"", "A-LONG-shared-start-"}) {
                const std::string key = start + std::string("KEY") + std::to_string(n);
                const int v = values.answer(key);
                // A name the list does not have must give null; ASSERT_STREQ accepts null pointers
                // and counts two of them as equal.
                const char* expected = v >= 0 ? texts[static_cast<size_t>(v)].c_str() : nullptr;
                ASSERT_STREQ(ADM_pi_value(tree, key.c_str()), expected) << key << " at " << step;
                const std::string part = start + std::string("Part") + std::to_string(n);
                // Compares the section trees by address, so finding another section of the same
                // name fails. For an absent name the scan gives -1, and the result must equal what
                // ADM_pi_nsection gives for that index.
                ASSERT_EQ(ADM_pi_section(tree, part.c_str()),
                          ADM_pi_nsection(tree, sections.answer(part)))
                    << part << " at " << step;
            }
        }
    }
    ADM_pi_done(tree);
}

TEST(InfoTree, RenameFindsValueThenBooleanThenListsAndSections) {
    ADM_piTree* tree = ADM_pi_init(nullptr);
    ADM_pi_setValue(tree, "X", "v");
    ADM_pi_setBoolean(tree, "X", "true");
    ADM_pi_setCapability(tree, "X", "i");
    ADM_pi_addSection(tree, "x");
    // Takes the value alone, though a boolean, a list and a section share the name. The next call
    // finds no value and takes the boolean; the third finds neither and renames the list and both
    // sections at once.
    ADM_pi_rename(tree, "x", "First");
    EXPECT_EQ(dump(tree), "V First=v\nL X=i\nB X=1\nS x\n");
    ADM_pi_rename(tree, "X", "Second");
    EXPECT_EQ(dump(tree), "V First=v\nL X=i\nB Second=1\nS x\n");
    ADM_pi_addSection(tree, "X");
    ADM_pi_rename(tree, "X", "Third");
    EXPECT_EQ(dump(tree), "V First=v\nL Third=i\nB Second=1\nS Third\nS Third\n");
    // The name given may be the tree's own text.
    ADM_pi_rename(tree, ADM_pi_sectName(tree, 0), "Fourth");
    EXPECT_EQ(dump(tree), "V First=v\nL Fourth=i\nB Second=1\nS Fourth\nS Fourth\n");
    ADM_pi_rename(tree, nullptr, "y");
    ADM_pi_rename(tree, "First", nullptr);
    EXPECT_STREQ(ADM_pi_value(tree, "First"), "v");
    ADM_pi_done(tree);
}

TEST(InfoTree, TimeStamp) {
    ADM_piTree* tree = ADM_pi_init(nullptr);
    EXPECT_EQ(ADM_pi_when(tree), nullptr);
    ADM_pi_timeStamp(tree, "20011108123456Z");
    EXPECT_STREQ(ADM_pi_when(tree), "20011108123456Z");
    // The argument is the tree's own stored stamp, so it has to be copied before the old one is
    // released.
    ADM_pi_timeStamp(tree, ADM_pi_when(tree));
    EXPECT_STREQ(ADM_pi_when(tree), "20011108123456Z");
    ADM_pi_timeStamp(tree, nullptr);
    EXPECT_EQ(ADM_pi_when(tree), nullptr);
    ADM_pi_done(tree);
}

TEST(InfoTree, CopyIsDeep) {
    ADM_piTree* source = ADM_pi_init(dataFile("product.inf").c_str());
    ADM_pi_timeStamp(source, "a b c d e");
    // Gives the copy a list inside a section to carry over, besides the header, values and
    // booleans.
    ADM_pi_2List(ADM_pi_section(source, "core"), "Archive");
    ADM_piTree* copy = ADM_pi_init(nullptr);
    ADM_pi_copy(copy, source);
    std::string before = dump(source);
    EXPECT_EQ(dump(copy), before);
    // One change replaces a text and the other extends a list. If the copy shared either with its
    // source, the second rendering of the source would differ.
    ADM_pi_setValue(ADM_pi_section(copy, "core"), "NickName", "changed");
    ADM_pi_setCapability(ADM_pi_section(copy, "core"), "Archive", "more.zip");
    EXPECT_EQ(dump(source), before);
    ADM_pi_copy(copy, copy);
    ADM_pi_copy(nullptr, source);
    ADM_pi_copy(copy, nullptr);
    ADM_pi_done(copy);
    ADM_pi_done(source);
}

TEST(InfoTree, RemoveTrailingBlanks) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"abc \t\r\n", "abc"}, {"  ", ""}, {"", ""}, {"a b", "a b"}, {"x\xa0", "x\xa0"},
    };
    for (const auto& c : cases) {
        std::string buffer(c.text);
        // The text is cut in place, so the buffer must be writable. The string object keeps its
        // old size, which is why c_str() is compared, up to the new end, and not the string
        // itself. The result is the new length.
        int n = remove_trailing_blanks(&buffer[0]);
        EXPECT_STREQ(buffer.c_str(), c.expected);
        EXPECT_EQ(n, static_cast<int>(strlen(c.expected)));
    }
    EXPECT_EQ(remove_trailing_blanks(nullptr), 0);
}

char* upper(const char* text) {
    // The result is allocated with strdup because converted texts are released with free(), as the
    // C header test does. Capitals as the sign of a conversion to UTF-8 make each converted text
    // visible.
    char* out = strdup(text);
    for (char* p = out; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    return out;
}
char* lower(const char* text) {
    char* out = strdup(text);
    for (char* p = out; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    return out;
}

TEST(InfoTree, ConvertEncodingVisitsTheRightTexts) {
    const char* text = "a b c d e\nName v\nNames w\nL:   x,y\nFlag ? true\n[s]\nName z\n";
    // Without a name, the values and list items at the top and in the sections are converted, but
    // not names, the header or booleans. A name limits this to entries whose whole name matches in
    // any case: "NAME" reaches Name at the top and in s but not Names, and "Flag" changes nothing,
    // as it is a boolean.
    struct Case {
        const char* name;
        int direction;
        const char* expected;
    } cases[] = {
        {nullptr, 1, "H a b c d e\nV Name=V\nV Names=W\nL L=X|Y\nB Flag=1\nS s\n  V Name=Z\n"},
        {"NAME", 1, "H a b c d e\nV Name=V\nV Names=w\nL L=x|y\nB Flag=1\nS s\n  V Name=z\n"},
        {"l", 1, "H a b c d e\nV Name=v\nV Names=w\nL L=X|Y\nB Flag=1\nS s\n  V Name=z\n"},
        {"Flag", 1, "H a b c d e\nV Name=v\nV Names=w\nL L=x|y\nB Flag=1\nS s\n  V Name=z\n"},
    };
    // The converters hold for the whole process: upper serves direction 1 and lower the other way.
    // They are reset to null below, or later tests would get changed texts.
    vqSetCharsetConverters(upper, lower);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(all)");
        TempDir dir;
        // The bracket put in front makes the first line, with its five words, the header. The
        // closing bracket is missing, which the reader accepts.
        writeFile(dir.file("in"), std::string("[") + text);
        ADM_piTree* tree = ADM_pi_init(dir.file("in").c_str());
        ADM_pi_2List(tree, "L");
        ADM_pi_convertEncoding(tree, c.name, c.direction);
        EXPECT_EQ(dump(tree), c.expected);
        ADM_pi_done(tree);
    }
    // Direction 1 goes to UTF-8; every other value goes to the local character set.
    ADM_piTree* mixed = ADM_pi_init(nullptr);
    ADM_pi_setValue(mixed, "A", "MiXed");
    ADM_pi_convertEncoding(mixed, "A", 0);
    EXPECT_STREQ(ADM_pi_value(mixed, "A"), "mixed");
    ADM_pi_convertEncoding(mixed, "A", 1);
    EXPECT_STREQ(ADM_pi_value(mixed, "A"), "MIXED");
    ADM_pi_convertEncoding(mixed, "A", 5);
    EXPECT_STREQ(ADM_pi_value(mixed, "A"), "mixed");
    ADM_pi_done(mixed);

    vqSetCharsetConverters(nullptr, nullptr);
    ADM_piTree* tree = ADM_pi_init(nullptr);
    ADM_pi_setValue(tree, "A", "Mixed");
    ADM_pi_convertEncoding(tree, nullptr, 1);  // the local character-set layer: ASCII unchanged
    EXPECT_STREQ(ADM_pi_value(tree, "A"), "Mixed");
    ADM_pi_convertEncoding(nullptr, nullptr, 1);
    ADM_pi_done(tree);
}

}  // namespace
