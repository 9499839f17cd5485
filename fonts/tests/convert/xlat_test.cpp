// Translation tables: the generated tables against Python's codecs and glibc's iconv, byte-swapped
// copies, the lookups of every kind, the manager's scan and the files it must skip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <set>
#include <sstream>

#include "convert/xlat.h"
#include "convert/xtable_writer.h"
#include "font_files.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace {

using namespace tessmer_test;
using tessmer::XlatDescRecord;
using tessmer::XlatManager;

// Lets a unique_ptr give a loaded table back through the manager's own release function instead of
// delete. unique_ptr does not call it for null, so a failed load needs no special care.
struct TableRelease {
    void operator()(const unsigned char* t) const { XlatManager::releaseTable(t); }
};
using Table = std::unique_ptr<const unsigned char, TableRelease>;

// A table body in this machine's order.
struct Body {
    std::string bytes;
    // Callers name the type, as in put<uint16_t>(3), because a bare 3 would be an int and add four
    // bytes. Values follow each other without padding.
    template <typename T>
    Body& put(T v) {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
};

// Builds the body of the two kinds with keys: kind, a zero word, a 32-bit count, then the keys,
// then the values. Two pairs of kind 3 take 8 + 2 * 2 + 2 * 2 = 16 bytes; kind 2 has 4-byte keys.
Body keyed(uint16_t kind, const std::vector<std::pair<uint32_t, uint16_t>>& pairs) {
    Body b;
    b.put<uint16_t>(kind).put<uint16_t>(0).put<uint32_t>(static_cast<uint32_t>(pairs.size()));
    for (auto [key, value] : pairs) {
        if (kind == tessmer::kXlatLongKeys)
            b.put<uint32_t>(key);
        else
            b.put<uint16_t>(static_cast<uint16_t>(key));
    }
    // A second loop, because the values form an array of their own after the last key and are not
    // interleaved with the keys.
    for (auto [key, value] : pairs) b.put<uint16_t>(value);
    return b;
}

// Writes a complete table file in the order header, strings, body, close. Each default text is
// stored under an ID made from 0xFFFF and its number, which is where GetDefaultString finds it.
void writeTable(const std::string& path, unsigned source, unsigned target, const Body& body,
                const std::vector<std::pair<unsigned, std::string>>& defaults = {}) {
    tessmer::list<tessmer::IDRecord> records;
    for (const auto& [n, text] : defaults)
        records.append(
            tessmer::IDRecord{tessmer::xlatStringID(0xFFFF, n), tessmer::lstring(text.c_str())});
    tessmer::XTableWriter w{tessmer::filename(path.c_str())};
    w.writeHeader(static_cast<unsigned short>(source), static_cast<unsigned short>(target));
    w.writeStringTable(&records);
    w.writeTable(reinterpret_cast<const unsigned char*>(body.bytes.data()),
                 static_cast<unsigned>(body.bytes.size()));
    w.close();
}

// The same file in the other byte order.
std::string swapped(const std::string& f) {
    // Changes go into the copy while get16 and get32 read from the original. Reading counts from
    // the copy after their bytes were reversed would give wrong lengths.
    std::string s = f;
    // The mark at offset 4 tells the file's byte order: a first byte of 0xAA means big-endian.
    bool big = static_cast<unsigned char>(f[4]) == 0xAA;
    auto get16 = [&](size_t at) {
        unsigned a = static_cast<unsigned char>(f[at]), b = static_cast<unsigned char>(f[at + 1]);
        return big ? (a << 8 | b) : (b << 8 | a);
    };
    auto get32 = [&](size_t at) {
        return big ? (get16(at) << 16 | get16(at + 2)) : (get16(at + 2) << 16 | get16(at));
    };
    auto swap = [&](size_t at, size_t n) { std::reverse(s.begin() + at, s.begin() + at + n); };
    // Seven 16-bit fields from 4 to 17, the byte-order mark among them. The four magic bytes
    // before them are text and stay as they are.
    for (size_t at = 4; at < 18; at += 2) swap(at, 2);
    unsigned S = get16(12), N = get16(14);
    // Each string record is four 16-bit fields, so N records take 8 * N bytes from offset 18. The
    // string bytes behind them have no byte order.
    for (size_t i = 0; i < 4 * N; ++i) swap(18 + 2 * i, 2);
    // S counts from offset 10. A file without records has S = 8, which puts its body at 18.
    size_t body = 10 + S;
    unsigned kind = get16(body);
    swap(body, 2);
    swap(body + 2, 2);
    // Entries of one byte have no order, so nothing is left to do after the kind and the word that
    // follows it.
    if (kind == tessmer::kXlatBytes256) return s;
    if (kind == tessmer::kXlatWords256 || kind == tessmer::kXlatWords65536) {
        for (size_t i = 0; i < (kind == tessmer::kXlatWords256 ? 256u : 65536u); ++i)
            swap(body + 4 + 2 * i, 2);
        return s;
    }
    // The count is read from the original, then the keys are swapped at their own width and the
    // values behind them as 16-bit words.
    unsigned n = get32(body + 4);
    swap(body + 4, 4);
    size_t key = kind == tessmer::kXlatLongKeys ? 4 : 2;
    for (size_t i = 0; i < n; ++i) swap(body + 8 + key * i, key);
    for (size_t i = 0; i < n; ++i) swap(body + 8 + key * n + 2 * i, 2);
    return s;
}

// Gives the length of a loaded table from its own header, as the loader returns a bare pointer.
// The fixed kinds are 4 bytes plus 256 bytes, 65,536 words or 256 words; the keyed kinds are 8
// bytes plus 6 or 4 per entry. The count read from offset 4 means something for the keyed kinds
// alone.
size_t bodySize(const unsigned char* t) {
    uint16_t kind;
    std::memcpy(&kind, t, 2);
    uint32_t n;
    std::memcpy(&n, t + 4, 4);
    switch (kind) {
        case 0:
            return 260;
        case 1:
            return 131076;
        case 2:
            return 8 + 6 * size_t{n};
        case 3:
            return 8 + 4 * size_t{n};
        default:
            return 516;
    }
}

const char* const kGenerated[] = {"latin1", "sjis",  "big5",   "gb2312", "euckr",
                                  "johab",  "euctw", "gb7bit", "cns1",   "gbk"};

// Writes every translation found as "code value" in hex, one section per table, and lets a Python
// script compare the dump with independent codecs.
TEST(FontsXlatPeer, EveryGeneratedTableAgreesWithPythonAndIconv) {
    std::ostringstream dump;
    for (const char* name : kGenerated) {
        std::unique_ptr<XlatDescRecord> r(tessmer::ReadXlatDescRecord(
            tessmer::filename((tableFolder() + "/" + name + ".xlt").c_str())));
        ASSERT_TRUE(r) << name;
        Table t(XlatManager::loadTable(r.get()));
        ASSERT_TRUE(t) << name;
        dump << "table " << name << "\n" << std::hex << std::uppercase;
        // Codes without a translation are left out of the dump, so a gap appears as a missing
        // line.
        auto tryCode = [&](unsigned c) {
            unsigned u = tessmer::xlat(t.get(), c);
            if (u != tessmer::kXlatNone) dump << c << " " << u << "\n";
        };
        for (unsigned c = 0; c < 0x10000; ++c) tryCode(c);
        // EUC-TW also has four-byte codes that start with 0x8E, followed by a plane byte from A1
        // to B0 and two bytes from A1 to FE. The 16-bit loop above cannot reach these 16 * 94 * 94
        // codes.
        if (std::strcmp(name, "euctw") == 0)
            for (unsigned p = 0xA1; p <= 0xB0; ++p)
                for (unsigned a = 0xA1; a <= 0xFE; ++a)
                    for (unsigned b = 0xA1; b <= 0xFE; ++b)
                        tryCode(0x8E000000u | p << 16 | a << 8 | b);
        dump << std::dec;
    }
    vqtest::TempDir dir("xlt");
    ASSERT_TRUE(vqtest::writeFile(dir / "dump", dump.str()));
    int status = -1;
    std::string report =
        vqtest::capture(VQ_PYTHON " " VQ_SOURCE_DIR "/fonts/tests/convert/peers/xlt_check.py < " +
                            vqtest::quote(dir / "dump"),
                        &status);
    EXPECT_EQ(status, 0) << report;
    std::istringstream lines(report);
    std::string line;
    unsigned ok = 0;
    while (std::getline(lines, line)) ok += line.find(" ok ") != std::string::npos;
    // The exit status alone would not show that each table was compared, so the " ok " lines must
    // number ten, one per table.
    EXPECT_EQ(ok, 10u) << report;
}

TEST(FontsXlat, GeneratedFolderHoldsOneTableForEachPair) {
    XlatManager xman(tableFolder().c_str());
    ASSERT_EQ(xman.countTables(), 10);
    std::set<int> sources;
    for (int i = 0; i < xman.countTables(); ++i) {
        const XlatDescRecord* r = xman.getXlatDescArray()[i];
        EXPECT_EQ(r->target, tessmer::kEncUnicode);
        // insert reports false in second when the source is already in the set, which catches two
        // tables for the same pair.
        EXPECT_TRUE(sources.insert(r->source).second) << "source " << r->source << " twice";
        // Latin-1 has 256 entries and uses the plain word array. CNS needs 32-bit keys for its
        // four-byte codes, and the others manage with 16-bit keys.
        unsigned kind = r->source == 1 ? 4 : r->source == tessmer::kEncCNS ? 2 : 3;
        EXPECT_EQ(r->kind, kind) << r->source;
        for (int n = 1; n <= 4; ++n)
            EXPECT_GT(XlatManager::GetDefaultString(r, n).length(), 0u) << r->source << " " << n;
        EXPECT_STREQ(XlatManager::GetDefaultString(r, 2).c_str(), XlatManager::encname(r->source));
    }
    EXPECT_EQ(sources, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(FontsXlat, ByteSwappedCopiesLoadToTheSameBuffers) {
    vqtest::TempDir dir("xlt");
    std::vector<std::string> files;
    for (const char* name : kGenerated) files.push_back(tableFolder() + "/" + name + ".xlt");
    // Kinds the generator does not write.
    Body bytes256;
    bytes256.put<uint16_t>(0).put<uint16_t>(0);
    for (int i = 0; i < 256; ++i) bytes256.put<uint8_t>(static_cast<uint8_t>(255 - i));
    writeTable(dir / "k0", 11, 1, bytes256, {{1, "bytes"}});
    Body words;
    words.put<uint16_t>(1).put<uint16_t>(0);
    // The pattern gives each of the 65,536 entries its own value, so an entry that is misplaced or
    // left unswapped shows in the comparison.
    for (unsigned i = 0; i < 65536; ++i) words.put<uint16_t>(static_cast<uint16_t>(i ^ 0x5A5A));
    writeTable(dir / "k1", 12, 1, words);
    files.push_back(dir / "k0");
    files.push_back(dir / "k1");
    for (const std::string& path : files) {
        // The same file is overwritten on each pass. That works because both tables are loaded
        // before the pass ends.
        std::string other = dir / "swapped";
        ASSERT_TRUE(vqtest::writeFile(other, swapped(vqtest::readFile(path)))) << path;
        std::unique_ptr<XlatDescRecord> a(
            tessmer::ReadXlatDescRecord(tessmer::filename(path.c_str())));
        std::unique_ptr<XlatDescRecord> b(
            tessmer::ReadXlatDescRecord(tessmer::filename(other.c_str())));
        ASSERT_TRUE(a && b) << path;
        // Guards the test itself: if both files had the same byte order, the equal buffers below
        // would prove nothing.
        EXPECT_NE(a->bigEndian, b->bigEndian);
        EXPECT_EQ(a->source, b->source);
        EXPECT_EQ(a->count, b->count);
        ASSERT_EQ(a->records.size(), b->records.size());
        for (size_t i = 0; i < a->records.size(); ++i) {
            EXPECT_EQ(a->records[i].id, b->records[i].id);
            EXPECT_EQ(a->records[i].name.compare(b->records[i].name), 0);
        }
        Table ta(XlatManager::loadTable(a.get()));
        Table tb(XlatManager::loadTable(b.get()));
        ASSERT_TRUE(ta && tb) << path;
        size_t n = bodySize(ta.get());
        // The sizes must agree before memcmp, which would otherwise read past the shorter buffer.
        ASSERT_EQ(n, bodySize(tb.get()));
        EXPECT_EQ(std::memcmp(ta.get(), tb.get(), n), 0) << path;
    }
}

// Each file has its own source number, so findTable can tell the five kinds and cases apart by
// their pair.
TEST(FontsXlat, LookupsOfEveryKind) {
    vqtest::TempDir dir("xlt");
    writeTable(dir / "k3", 2, 1, keyed(3, {{0x8140, 0x3000}, {0x8141, 0x3001}}),
               {{1, "a"}, {2, "b"}});
    // (Description strings keep these files above the 48 bytes a table file has at least.)
    writeTable(dir / "k2", 7, 1, keyed(2, {{0x41, 0x41}, {0x8EA2A1A1, 0x4E42}}),
               {{1, "long keys"}});
    writeTable(dir / "k2empty", 8, 1, keyed(2, {}), {{1, "no entries at all"}});
    Body k4;
    k4.put<uint16_t>(4).put<uint16_t>(0);
    for (unsigned i = 0; i < 256; ++i) k4.put<uint16_t>(static_cast<uint16_t>(0x100 + i));
    writeTable(dir / "k4", 9, 1, k4);
    Body k0;
    k0.put<uint16_t>(0).put<uint16_t>(0);
    for (unsigned i = 0; i < 256; ++i) k0.put<uint8_t>(static_cast<uint8_t>(i ^ 0xFF));
    writeTable(dir / "k0", 10, 1, k0);

    XlatManager xman(dir.path().c_str());
    ASSERT_EQ(xman.countTables(), 5);
    Table k3(xman.loadTable(2, 1));
    ASSERT_TRUE(k3);
    EXPECT_EQ(tessmer::xlat(k3.get(), 0x8140), 0x3000u);
    EXPECT_EQ(tessmer::xlat(k3.get(), 0x8141), 0x3001u);
    // The two codes looked up here lie just above and just below the table's keys.
    EXPECT_EQ(tessmer::xlat(k3.get(), 0x8142), tessmer::kXlatNone);
    EXPECT_EQ(tessmer::xlat(k3.get(), 0x813F), tessmer::kXlatNone);
    Table k2(xman.loadTable(7, 1));
    EXPECT_EQ(tessmer::xlat(k2.get(), 0x8EA2A1A1), 0x4E42u);
    EXPECT_EQ(tessmer::xlat(k2.get(), 0x41), 0x41u);
    // A2A1 occurs inside the long key 8EA2A1A1, but a key must match in full.
    EXPECT_EQ(tessmer::xlat(k2.get(), 0xA2A1), tessmer::kXlatNone);
    Table none(xman.loadTable(8, 1));
    EXPECT_EQ(tessmer::xlat(none.get(), 0), tessmer::kXlatNone);
    Table words(xman.loadTable(9, 1));
    EXPECT_EQ(tessmer::xlat(words.get(), 0x41), 0x141u);
    EXPECT_EQ(tessmer::xlat(words.get(), 0x1241), 0x141u);  // the low byte only
    Table bytes(xman.loadTable(10, 1));
    // The entry is 0x41 ^ 0xFF = 0xBE. As in the word table, 0x141 is cut to its low byte and
    // finds the same entry.
    EXPECT_EQ(tessmer::xlat(bytes.get(), 0x41), 0xBEu);
    EXPECT_EQ(tessmer::xlat(bytes.get(), 0x141), 0xBEu);

    const XlatDescRecord* r = xman.findTable(2, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(XlatManager::GetDefaultString(r, 2).c_str(), "b");
    // A string number that was not stored gives an empty string, so callers can use the result
    // without a check.
    EXPECT_STREQ(XlatManager::GetDefaultString(r, 3).c_str(), "");
    EXPECT_TRUE(XlatManager::GetIDString(r, 0xFFFF, 1).equals("a"));
    EXPECT_EQ(XlatManager::GetIDString(r, 1, 1).length(), 0u);
    EXPECT_EQ(xman.loadTable(2, 3), nullptr);
    EXPECT_STREQ(XlatManager::encname(4), "PRC");
    EXPECT_STREQ(XlatManager::encname(3), "Big5");
    EXPECT_STREQ(XlatManager::encname(11), "***unknown encoding***");
    EXPECT_STREQ(XlatManager::encname(0), "***unknown encoding***");
}

TEST(FontsXlat, ManagerSkipsWhatDoesNotQualifyAndKeepsTheFirstOfAPair) {
    vqtest::TempDir one("xlt");
    vqtest::TempDir two("xlt");
    // Four pairs bring the file above the 48-byte minimum, so the altered copies below are turned
    // down for their own defect and not for their size.
    Body body = keyed(3, {{0x41, 0x41}, {0x42, 0x42}, {0x43, 0x43}, {0x44, 0x44}});
    writeTable(one / "good", 2, 1, body, {{1, "first"}});
    writeTable(two / "same", 2, 1, body, {{1, "second"}});
    std::string good = vqtest::readFile(one / "good");
    auto put = [&](const std::string& name, std::string bytes) {
        ASSERT_TRUE(vqtest::writeFile(one / name, bytes)) << name;
    };
    // Replaces bytes without changing the file's length, so everything behind the patched place
    // keeps its offset.
    auto patched = [&](size_t at, std::string bytes) {
        std::string f = good;
        f.replace(at, bytes.size(), bytes);
        return f;
    };
    ASSERT_GE(good.size(), 48u);
    put("short", good.substr(0, 47));
    put("mark", patched(4, "\xAA\xAA"));
    put("magic", patched(0, "xlt?"));
    put("header", patched(10, std::string("\x01\x00", 2)));
    Body unknown;
    unknown.put<uint16_t>(5).put<uint16_t>(0).put<uint32_t>(0);
    // Forty bytes of filler lift the file over the minimum size, which leaves the unknown kind 5
    // as the reason to skip it.
    for (int i = 0; i < 10; ++i) unknown.put<uint32_t>(0);
    writeTable(one / "kind5", 3, 1, unknown);
    writeTable(one / "cut", 4, 1,
               keyed(3, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}));
    // The last value is cut off. With seven pairs the file had 18 + 8 + 28 = 54 bytes, and the 52
    // left are still enough to pass the size minimum.
    put("cut", vqtest::readFile(one / "cut").substr(0, vqtest::readFile(one / "cut").size() - 2));
    // A record whose text lies outside the string bytes: its offset field (the fourth u16 of the
    // first record, at 24) in this machine's order.
    uint16_t far = 0x7000;
    put("record", patched(24, std::string(reinterpret_cast<const char*>(&far), 2)));
    // H that does not match N.
    uint16_t h = 24;
    put("hsize", patched(16, std::string(reinterpret_cast<const char*>(&h), 2)));
    // A count that claims more entries than the file holds.
    writeTable(one / "count", 5, 1,
               keyed(3, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}));
    {
        // No string records: the body starts at 18, its count at 22.
        std::string f = vqtest::readFile(one / "count");
        ASSERT_GE(f.size(), 48u);
        // At four bytes per entry this count needs 2^32 bytes, which becomes 0 in 32-bit
        // arithmetic. The size check has to be done in a wider type to notice it.
        uint32_t n = 0x40000000;
        f.replace(22, 4, reinterpret_cast<const char*>(&n), 4);
        put("count", f);
    }
    ASSERT_EQ(mkdir((one / "subdir").c_str(), 0700), 0);

    XlatManager xman((one.path() + ":" + two.path()).c_str());
    // Both tables for the pair 2 and 1 are counted; the order of the folders decides which one
    // findTable returns. Most of the altered files carry that same pair, so this count is what
    // shows that they were skipped.
    ASSERT_EQ(xman.countTables(), 2);
    const XlatDescRecord* r = xman.findTable(2, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(XlatManager::GetDefaultString(r, 1).c_str(), "first");
    for (int source = 3; source <= 5; ++source) EXPECT_EQ(xman.findTable(source, 1), nullptr);

    // setPath drops the earlier tables, while addPath puts its tables behind those already there.
    // That is why "second" still wins after the first folder is added again.
    xman.setPath(two.path().c_str());
    ASSERT_EQ(xman.countTables(), 1);
    EXPECT_STREQ(XlatManager::GetDefaultString(xman.findTable(2, 1), 1).c_str(), "second");
    xman.addPath(one.path().c_str());
    EXPECT_EQ(xman.countTables(), 2);
    EXPECT_STREQ(XlatManager::GetDefaultString(xman.findTable(2, 1), 1).c_str(), "second");

    // A table file gone since the scan loads as nothing.
    ::unlink((two / "same").c_str());
    // The scan keeps descriptions and loadTable opens the file again. The record found first
    // decides, so the copy of the pair in the other folder does not step in.
    EXPECT_EQ(xman.loadTable(2, 1), nullptr);

    // The cast gives the null entry the type const char*, without which the list would have no
    // common element type.
    for (const char* path : {"", ":", "/no/such/folder", static_cast<const char*>(nullptr)}) {
        XlatManager empty(path);
        EXPECT_EQ(empty.countTables(), 0) << (path ? path : "null");
        for (int s = 0; s <= 10; ++s) EXPECT_EQ(empty.loadTable(s, 1), nullptr);
    }
}

TEST(FontsXlat, WriterRefusesAStringTableThatCannotFit) {
    vqtest::TempDir dir("xlt");
    tessmer::list<tessmer::IDRecord> records;
    // One text of 40,000 characters would fit the 16-bit size field of the header, but two make
    // 80,000 and exceed 65,535. The writer must throw instead of storing a shortened size.
    std::string text(40000, 'x');
    records.append(tessmer::IDRecord{1, tessmer::lstring(text.c_str())});
    records.append(tessmer::IDRecord{2, tessmer::lstring(text.c_str())});
    tessmer::XTableWriter w{tessmer::filename((dir / "t").c_str())};
    w.writeHeader(2, 1);
    EXPECT_THROW(w.writeStringTable(&records), tessmer::LogicError);
}

}  // namespace
