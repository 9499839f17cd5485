// The bundle file format: a file using every construct parses to its listed values, also as
// UTF-16 with either byte-order mark (made by Python's codecs); the failure statuses; joining,
// comments and escapes; and a mutation fuzz run of the parser under the sanitizers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "resource_format_reader.h"
#include "unicode_test_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"
#include "vquni/resource_bundle.h"

namespace {

using vquni_test::ascii;
using vquni_test::Units;
using vquni_test::unitsOf;

// The bytes of a literal, NULs included.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the terminating NUL, which is dropped here, while NULs inside the literal are kept.
    // Building the string without a length would stop at the first NUL and cut UTF-16 input after
    // one byte.
    return std::string(literal, N - 1);
}

// Parallel lists in order of delivery: names[i] belongs to blocks[i]. Lists and not a map, so that
// two blocks of the same name both remain visible.
struct Delivered {
    std::vector<std::string> names;
    std::vector<std::unique_ptr<Hashtable>> blocks;
};

// The callback given to ResourceBundle::parse, whose context pointer is the Delivered to fill. It
// takes ownership of each block, which is then freed along with the Delivered.
void collect(const UnicodeString& name, Hashtable* block, void* context) {
    Delivered* d = static_cast<Delivered*>(context);
    d->names.push_back(ascii(name));
    d->blocks.emplace_back(block);
}

// The outcome of one parse. It can be moved but not copied, because the blocks sit in unique
// pointers.
struct Parsed {
    short status = 0;
    Delivered delivered;
    // The result belongs to the block and is valid as long as this Parsed lives. A block number
    // that was not delivered throws from at(), and callers check the result for null before they
    // rely on it.
    const ResourceBundleData* value(size_t block, const char* tag) const {
        return static_cast<const ResourceBundleData*>(
            delivered.blocks.at(block)->get(UnicodeStringKey(UnicodeString(tag))));
    }
    // The class ID is compared before the cast, since a tag may hold a list, a grid or a tagged
    // array. Another kind or a missing tag gives a marker text, so the mismatch shows in the
    // failed comparison.
    std::vector<std::string> list(size_t block, const char* tag) const {
        std::vector<std::string> out;
        const ResourceBundleData* v = value(block, tag);
        if (v == nullptr || v->getDynamicClassID() != &StringList::fgClassID)
            return {"<not a list>"};
        const StringList* l = static_cast<const StringList*>(v);
        for (int32_t i = 0; i < l->count(); ++i) out.push_back(ascii(l->strings()[i]));
        return out;
    }
    // The format has no separate kind for a single string: it is a list with one item.
    std::string string(size_t block, const char* tag) const {
        const std::vector<std::string> l = list(block, tag);
        return l.size() == 1 ? l[0] : "<not one string>";
    }
};

class UnicodeBundleFormat : public ::testing::Test {
  protected:
    vqtest::TempDir dir_{"vquni-format"};

    // Every call overwrites the same file. That works because parse reads the file anew each time
    // and uses none of the bundle caches. The write is checked with EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    Parsed parseBytes(const std::string& bytes) {
        const std::string path = dir_ / "bundle.txt";
        EXPECT_TRUE(vqtest::writeFile(path, bytes));
        Parsed p;
        ResourceBundle::parse(path.c_str(), collect, &p.delivered, p.status);
        return p;
    }
};

// Shared by the 8-bit run and both UTF-16 runs, so all three encodings must give identical values.
void expectEveryConstruct(const Parsed& p) {
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.delivered.names, std::vector<std::string>{"en_US"});
    EXPECT_EQ(p.string(0, "Version"), "3");
    EXPECT_EQ(p.string(0, "LocaleString"), "en_US");
    EXPECT_EQ(p.string(0, "ShortCountry"), "USA");
    EXPECT_EQ(p.string(0, "LocaleID"), "0409");
    EXPECT_EQ(p.string(0, "Greeting"), "Hello, big world");
    EXPECT_EQ(p.string(0, "Quoted"), "a {b}, cd");
    EXPECT_EQ(p.string(0, "Mixed"), "x y");
    const StringList* escapes = static_cast<const StringList*>(p.value(0, "Escapes"));
    ASSERT_NE(escapes, nullptr);
    // Compared unit by unit, because ascii() would hide the value of 0x00E9 and with it an error
    // in decoding.
    EXPECT_EQ(unitsOf(escapes->strings()[0]),
              (Units{'c', 'a', 'f', 0x00E9, 0x0009, 'A', '\\', '"', 0x000A}));
    EXPECT_EQ(p.list(0, "Days"), (std::vector<std::string>{"Mon", "Tue", "Wed"}));
    EXPECT_EQ(p.list(0, "One"), std::vector<std::string>{"solo"});
    const ResourceBundleData* grid = p.value(0, "Grid");
    ASSERT_TRUE(grid != nullptr && grid->getDynamicClassID() == &String2dList::fgClassID);
    const String2dList* g = static_cast<const String2dList*>(grid);
    ASSERT_EQ(g->rowCount(), 2);
    ASSERT_EQ(g->columnCount(), 2);
    // Joined row by row, so "abcd" also fixes the order of rows and columns; swapped ones would
    // give "acbd".
    EXPECT_EQ(ascii(g->rows()[0][0]) + ascii(g->rows()[0][1]) + ascii(g->rows()[1][0]) +
                  ascii(g->rows()[1][1]),
              "abcd");
    const ResourceBundleData* countries = p.value(0, "Countries");
    ASSERT_TRUE(countries != nullptr && countries->getDynamicClassID() == &TaggedList::fgClassID);
    const TaggedList* t = static_cast<const TaggedList*>(countries);
    EXPECT_EQ(t->table().count(), 2);
    EXPECT_EQ(ascii(*t->get(UnicodeString("US"))), "United States");
    EXPECT_EQ(ascii(*t->get(UnicodeString("GB"))), "United Kingdom");
}

TEST_F(UnicodeBundleFormat, EveryConstructAs8BitAndUtf16) {
    const std::string source = vqtest::readFile(vqtest::dataFile("bundles/every_construct.txt"));
    ASSERT_FALSE(source.empty());
    expectEveryConstruct(parseBytes(source));
    for (const char* codec : {"utf-16-le", "utf-16-be"}) {
        // Python reads the sample as Latin-1, where each byte becomes the character of the same
        // number, just as the parser widens 8-bit input. Codecs that name a byte order write no
        // mark, so the script puts one in front itself.
        const std::string script = std::string("import sys\n") +
                                   "data = open(sys.argv[1], encoding='latin-1').read()\n"
                                   "bom = b'\\xff\\xfe' if '" +
                                   codec +
                                   "' == 'utf-16-le' else b'\\xfe\\xff'\n"
                                   "sys.stdout.buffer.write(bom + data.encode('" +
                                   codec + "'))";
        const std::string utf16 =
            vqtest::capture(std::string(VQ_PYTHON) + " -c " + vqtest::quote(script) + " " +
                            vqtest::quote(vqtest::dataFile("bundles/every_construct.txt")));
        // Two bytes for each source byte plus two for the mark. Any other size means that the
        // conversion lost or changed something, such as line ends.
        ASSERT_EQ(utf16.size(), 2 * source.size() + 2) << codec;
        SCOPED_TRACE(codec);
        expectEveryConstruct(parseBytes(utf16));
    }
}

TEST_F(UnicodeBundleFormat, FailureStatuses) {
    // The delivered count tells how many blocks were complete before the parse stopped. In the
    // third case a is closed and delivered, while b is still open at the end of the input and is
    // not, although its tag y was complete.
    struct Case {
        const char* text;
        short status;
        size_t delivered;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"  // nothing\n /* at all */ \n", 0, 0},
        {"a { x { 1 } } b { y { 2 }", 3, 1},    // ends inside the second block
        {"a { x { \"open }", 3, 0},             // ends inside a quoted piece
        {"a { x { 1 } x { 2 } }", 3, 0},        // a tag twice in one block
        {"a { t { k { 1 } k { 2 } } }", 3, 0},  // a key twice in one tagged array
        {"a { g { { a, b } { c } } }", 3, 0},   // rows of unequal length
        {"a { , }", 3, 0},                      // a token the state does not allow
        {"{ }", 3, 0},
        {"a { x { 1 } } a { y { 2 } }", 0, 2},     // two blocks of one name: both delivered
        {"a { x { 1 } }\n/* unterminated", 0, 1},  // a comment ends the input
    };
    for (const Case& c : cases) {
        const Parsed p = parseBytes(c.text);
        EXPECT_EQ(p.status, c.status) << c.text;
        EXPECT_EQ(p.delivered.names.size(), c.delivered) << c.text;
    }
    Parsed missing;
    ResourceBundle::parse((dir_ / "none.txt").c_str(), collect, &missing.delivered, missing.status);
    EXPECT_EQ(missing.status, 4);
    // With an error already in the status, parse does nothing: had it tried to open the missing
    // file, the status would now be 4.
    short already = 3;
    ResourceBundle::parse((dir_ / "none.txt").c_str(), collect, &missing.delivered, already);
    EXPECT_EQ(already, 3);
}

TEST_F(UnicodeBundleFormat, JoiningCommentsAndEscapes) {
    struct Case {
        const char* value;  // inside "b { t { ... } }"
        Units expected;
    };
    const Case cases[] = {
        {"\"ab\" \"cd\"", {'a', 'b', 'c', 'd'}},
        {"ab cd", {'a', 'b', ' ', 'c', 'd'}},
        {"\"ab\" cd", {'a', 'b', ' ', 'c', 'd'}},
        {"ab\"cd\"", {'a', 'b', ' ', 'c', 'd'}},
        {"x \"\"", {'x', ' '}},
        {"\"\" x", {'x'}},
        {"ab//c\nde", {'a', 'b', 'd', 'e'}},
        {"a/*x*/b", {'a', 'b'}},
        {"a/b", {'a', '/', 'b'}},
        // "**/" closes a comment, and the data after it is read
        {"/** note **/ kept", {'k', 'e', 'p', 't'}},
        {"\"\\u00e9\"", {0x00E9}},
        {"\"\\x41\"", {'A'}},
        {"\"\\uZ\"", {0x0000, 'Z'}},
        {"\\q", {'q'}},
        {"\"\\N\"", {0x000A}},
        {"a\\,b", {'a', ',', 'b'}},
        {"\"\\u12345\"", {0x1234, '5'}},
        {"tab\tsep", {'t', 'a', 'b', ' ', 's', 'e', 'p'}},
        {"nb\xA0sp", {'n', 'b', 0x00A0, 's', 'p'}},  // 0xA0 is not white space; bytes widen
        {"\xE9\xFF", {0x00E9, 0x00FF}},
    };
    for (const Case& c : cases) {
        const Parsed p = parseBytes(std::string("b { t { ") + c.value + " } }");
        ASSERT_EQ(p.status, 0) << c.value;
        const StringList* l = static_cast<const StringList*>(p.value(0, "t"));
        ASSERT_TRUE(l != nullptr && l->count() == 1) << c.value;
        EXPECT_EQ(unitsOf(l->strings()[0]), c.expected) << c.value;
    }
    // Shapes of lists and arrays.
    Parsed shapes = parseBytes("b { one { a } list { a, } empty { { } } cols { { a }, { b }, } }");
    // A trailing comma adds no entry to a list and no row to a grid. An inner pair of braces with
    // nothing in it still counts as one row, with 0 columns.
    ASSERT_EQ(shapes.status, 0);
    EXPECT_EQ(shapes.list(0, "one"), std::vector<std::string>{"a"});
    EXPECT_EQ(shapes.list(0, "list"), std::vector<std::string>{"a"});
    const String2dList* empty = static_cast<const String2dList*>(shapes.value(0, "empty"));
    EXPECT_EQ(empty->rowCount(), 1);
    EXPECT_EQ(empty->columnCount(), 0);
    const String2dList* cols = static_cast<const String2dList*>(shapes.value(0, "cols"));
    EXPECT_EQ(cols->rowCount(), 2);
    EXPECT_EQ(cols->columnCount(), 1);
}

// The little-endian literal is split after its mark because the b that follows is a hexadecimal
// digit and would become part of the \xFE escape.
TEST_F(UnicodeBundleFormat, ByteOrderMarksAndTheEndOfUtf16) {
    // FF FE: UTF-16 little-endian from the third byte.
    Parsed le =
        parseBytes(bytes("\xFF\xFE"
                         "b\0{\0t\0{\0\xE9\x4E}\0}\0"));
    // The bytes E9 4E form the unit 0x4EE9 with the low byte first; the other order would give
    // 0xE94E.
    ASSERT_EQ(le.status, 0);
    EXPECT_EQ(unitsOf(static_cast<const StringList*>(le.value(0, "t"))->strings()[0]),
              Units{0x4EE9});
    // FE FE is no mark: 8-bit text from the first byte, so the block's name holds both bytes.
    Parsed fefe = parseBytes("\xFE\xFE { t { x } }");
    ASSERT_EQ(fefe.status, 0);
    EXPECT_EQ(fefe.delivered.names, std::vector<std::string>{"??"});
    // A U+0000 unit ends UTF-16 input: what follows is never read.
    Parsed cut = parseBytes(bytes("\xFE\xFF\0b\0{\0}\0\0\0c\0{"));
    // If the rest were read, the block c, which is never closed, would make the status 3.
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.delivered.names, std::vector<std::string>{"b"});
}

TEST_F(UnicodeBundleFormat, ReaderPutBackAndReset) {
    const std::string path = dir_ / "r.txt";
    ASSERT_TRUE(vqtest::writeFile(path, bytes("\xFE\xFF\0a\0b")));
    UnicodeStreamReader reader(std::fopen(path.c_str(), "r"), UnicodeStreamReader::kDetect);
    // The format is settled before the first get, so the constructor has already looked at the
    // mark.
    EXPECT_EQ(reader.format(), UnicodeStreamReader::kBigEndian);
    short status = 0;
    EXPECT_EQ(reader.get(status), 'a');
    // The unit put back need not be the one last read. It is returned once, and reading then goes
    // on with b, which shows that the position in the file did not move.
    reader.putback('z', status);
    EXPECT_EQ(reader.get(status), 'z');
    EXPECT_EQ(reader.get(status), 'b');
    // The end of input gives 0 and sets the status to 1. The status is what tells it apart from a
    // unit.
    EXPECT_EQ(reader.get(status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(reader.get(status), 0);  // nothing read while the status is set
    reader.reset();                    // back to the start, past the mark
    // reset() does not take the status, so the caller has to clear it, or get would go on
    // returning 0.
    status = 0;
    EXPECT_EQ(reader.get(status), 'a');
    // kMachine uses the byte order of the host and pays no heed to the mark, which is big-endian
    // in this file. The expected values therefore hold on a little-endian host.
    UnicodeStreamReader machine(std::fopen(path.c_str(), "r"), UnicodeStreamReader::kMachine);
    EXPECT_EQ(machine.format(), UnicodeStreamReader::kLittleEndian);
    EXPECT_EQ(UnicodeStreamReader::fgEndian.load(), 1);
}

// Random byte flips, insertions and cuts of the sample files: every parse ends with a status and
// nothing read out of bounds (the sanitizers watch).
TEST_F(UnicodeBundleFormat, MutationFuzz) {
    std::vector<std::string> seeds = {
        vqtest::readFile(vqtest::dataFile("bundles/every_construct.txt"))};
    for (const char* name : {"default.txt", "fr.txt", "zh_TW.txt", "index.txt"})
        seeds.push_back(
            vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/unicode/data/locale31/" + name));
    // The characters with a meaning in the format, plus the two bytes of the marks. Edits with
    // these reach more of the parser's states than random bytes, which would mostly land as plain
    // data.
    const std::string specials = "{}\",\\/*\n \xFE\xFF";
    // A fixed seed gives the same sequence of mutations in every run, so a failure can be
    // repeated.
    std::mt19937 random(99);
    int failures = 0;
    for (int run = 0; run < 10000; ++run) {
        std::string bytes = seeds[random() % seeds.size()];
        // Every seventh input gets a mark in front of 8-bit text, so its bytes are read in pairs
        // as UTF-16, often with one left over.
        if (run % 7 == 0) bytes = (random() % 2 ? "\xFF\xFE" : "\xFE\xFF") + bytes;
        const int edits = 1 + static_cast<int>(random() % 8);
        // A cut at position 0 empties the input, and the next round would then take a remainder by
        // zero, so the loop also ends when no bytes are left.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
                case 0:
                    bytes[at] = static_cast<char>(random());
                    break;
                case 1:
                    bytes[at] = specials[random() % specials.size()];
                    break;
                case 2:
                    bytes.insert(at, 1, specials[random() % specials.size()]);
                    break;
                default:
                    bytes.resize(at);
                    break;
            }
        }
        const Parsed p = parseBytes(bytes);
        // 4 is not accepted: the file was just written, so failing to open it would be an error in
        // the test itself.
        ASSERT_TRUE(p.status == 0 || p.status == 3 || p.status == 5) << p.status;
        if (p.status != 0) ++failures;
    }
    // Makes sure that some mutations did reach the error paths; otherwise the loop would prove
    // little.
    EXPECT_GT(failures, 0);
}

}  // namespace
