// The zip reader against the real tools: archives made by zip, jar and Python's zipfile are read
// member by member and compared with unzip; corrupt and lying archives fail cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "res_test_support.h"
#include "res_zip.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"
#include "zip_archive.h"

namespace {

using vqtest::quote;

// The hook receives no context pointer, so the message goes through a global. A successful call
// doesn't clear it: it holds the latest failure since the last clear().
std::string lastError;
void recordError(const zip_t*, const char* text) {
    lastError = text;
}

struct ZipCloser {
    void operator()(zip_t* zip) const { zip_close(zip); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// The member as zip_get reads it; false when it is missing, refused, or declared larger than
// any member of the test's archives (a flipped size byte may claim gigabytes).
bool read(zip_t* zip, const std::string& name, std::string& out) {
    struct stat st;
    // 1 << 20 is 1,048,576 bytes, well above the largest member made here, the 200,000 zeros. The
    // limit is applied before the buffer is allocated.
    if (!zip_stat(zip, name.c_str(), &st) || st.st_size > (1 << 20)) return false;
    // The buffer must have exactly the declared size, since zip_get refuses both a smaller and a
    // larger one.
    out.assign(static_cast<size_t>(st.st_size), '\0');
    return zip_get(zip, name.c_str(), &out[0], out.size()) == 1;
}

std::vector<std::string> listed(zip_t* zip, const char* suffix) {
    std::vector<char> buffer(1 << 16);
    const int count = zip_list_files(zip, suffix, buffer.data(), buffer.size());
    std::vector<std::string> names;
    // The names lie one after another, each ended by a NUL. The loop stops by the returned count
    // and not at an empty string, so an empty name would not end it early.
    for (const char* p = buffer.data(); static_cast<int>(names.size()) < count;
         p += std::strlen(p) + 1)
        names.emplace_back(p);
    return names;
}

std::vector<std::string> unzipNames(const std::string& archive) {
    std::istringstream in(vqtest::capture("unzip -Z1 " + quote(archive) + " 2>/dev/null"));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) names.push_back(line);
    // unzip prints the names in directory order; sorting them gives the order that the reader's
    // own list is compared with.
    std::sort(names.begin(), names.end());
    return names;
}

class ResourcesZipReader : public ::testing::Test {
  protected:
    void SetUp() override {
        lastError.clear();
        // The hook is global to the library, so TearDown has to remove it again.
        setZipErrorHook(recordError);
        // A short text, a compressible one in a folder, binary bytes, an empty member.
        std::string binary;
        // 7919 % 251 is 138, so the bytes step 0, 138, 25, 163 and so on through all values from 0
        // to 250 before they repeat. The member therefore holds NULs and bytes above 127.
        for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 7919) % 251);
        std::string compressible;
        // Each line has 11 bytes, so this makes 55,000 bytes from only seven different lines.
        for (int i = 0; i < 5000; ++i) compressible += "key" + std::to_string(i % 7) + "=value\n";
        vqres_test::writeTree(dir_.path(), {{"a.properties", "greeting=hello\n"},
                                            {"dir/b.properties", compressible},
                                            {"c.bin", binary},
                                            {"empty.properties", ""}});
        // Shell words for the command lines below, in the same order as the default names of
        // python().
        files_ = "a.properties dir/b.properties c.bin empty.properties";
    }
    void TearDown() override { setZipErrorHook(nullptr); }

    // The command runs inside dir_ and must write the file called `archive`; the full path is
    // returned because the test itself doesn't change its working directory.
    std::string make(const std::string& archive, const std::string& command) {
        vqres_test::run(dir_.path(), command);
        return dir_ / archive;
    }
    // `options` goes to the shell unquoted, so "--comment 100" arrives as two arguments. Each
    // member is passed as name=name, both halves being equal because the members keep the names of
    // their files.
    std::string python(const std::string& archive, const std::string& options,
                       const std::vector<std::string>& names = {"a.properties", "dir/b.properties",
                                                                "c.bin", "empty.properties"}) {
        std::string members;
        for (const std::string& name : names) members += " " + name + "=" + name;
        return make(archive, std::string(VQ_PYTHON " " VQ_SOURCE_DIR
                                                   "/resources/tests/archive_peer.py zipfile ") +
                                 archive + " " + options + members);
    }

    // Every member equals unzip -p, and the names equal unzip -Z1.
    void expectLikeUnzip(const std::string& archive) {
        Zip zip(zip_open(archive.c_str()));
        ASSERT_TRUE(zip) << archive << ": " << lastError;
        const std::vector<std::string> names = unzipNames(archive);
        // Without this, an unzip that failed to run would give an empty list, and an empty archive
        // listing would match it.
        ASSERT_FALSE(names.empty());
        std::vector<std::string> ours = listed(zip.get(), "");
        // The reader's list is not sorted here, so equality also demands that it returns the names
        // in byte order, whatever order the tool stored them in.
        EXPECT_EQ(ours, names) << archive;
        EXPECT_EQ(zip_get_no_of_elements(zip.get(), ""), static_cast<int>(names.size()));
        for (const std::string& name : names) {
            std::string data;
            ASSERT_TRUE(read(zip.get(), name, data)) << archive << " " << name << ": " << lastError;
            // Compared as whole strings with their lengths, so the NULs in c.bin count.
            EXPECT_EQ(data, vqtest::capture("unzip -p " + quote(archive) + " " + quote(name) +
                                            " 2>/dev/null"))
                << archive << " " << name;
        }
    }

    vqtest::TempDir dir_{"vqres-zip"};
    std::string files_;
};

TEST_F(ResourcesZipReader, ArchivesOfTheRealToolsReadLikeUnzip) {
    // -0 stores the members and -9 deflates them, so both ways of reading a member are covered.
    // The Python archives add what these tools don't: a trailing comment, which moves the end
    // record away from the end of the file, and bytes in front of the first member.
    expectLikeUnzip(make("stored.zip", "zip -q -0 stored.zip " + files_));
    expectLikeUnzip(make("deflated.zip", "zip -q -9 deflated.zip " + files_));
    expectLikeUnzip(make("tool.jar", "jar cf tool.jar " + files_));  // data descriptors, META-INF
    expectLikeUnzip(python("comment.zip", "--comment 100"));
    expectLikeUnzip(python("pystored.zip", "--stored"));
    expectLikeUnzip(python("prefix.zip", "--prefix 1000"));
}

TEST_F(ResourcesZipReader, UnsupportedMembersAndArchivesAreRefused) {
    // bzip2 (method 12): listed, not read.
    Zip bzip(zip_open(make("bzip.zip", "zip -q -Z bzip2 bzip.zip dir/b.properties").c_str()));
    ASSERT_TRUE(bzip);
    std::string data;
    EXPECT_FALSE(read(bzip.get(), "dir/b.properties", data));
    EXPECT_EQ(lastError, "Unsupported compression method");
    bzip.reset();

    Zip secret(zip_open(make("secret.zip", "zip -q -P pw secret.zip a.properties").c_str()));
    ASSERT_TRUE(secret);
    // Listing needs only the central directory, where the names are in clear; the encryption is
    // noticed when the member is read.
    EXPECT_EQ(listed(secret.get(), ""), std::vector<std::string>{"a.properties"});
    EXPECT_FALSE(read(secret.get(), "a.properties", data));
    EXPECT_EQ(lastError, "Member is encrypted");
    secret.reset();

    // 70,000 bytes after the archive: the end record is beyond the searched 65,535 bytes.
    EXPECT_FALSE(zip_open(python("appended.zip", "--append 70000").c_str()));
    EXPECT_EQ(lastError, "Unable to locate end-of-central-directory record");

    // Not archives at all, and things named like one.
    ASSERT_EQ(mkdir((dir_ / "folder.jar").c_str(), 0755), 0);
    // Opening a FIFO for reading normally blocks until a writer comes. The reader has to refuse it
    // without waiting, or the test hangs.
    ASSERT_EQ(mkfifo((dir_ / "fifo.jar").c_str(), 0644), 0);
    ASSERT_TRUE(vqtest::writeFile(dir_ / "empty.jar", ""));
    // Long enough to hold an end record, but without its signature.
    ASSERT_TRUE(vqtest::writeFile(dir_ / "text.jar", std::string(5000, 'x')));
    for (const char* name : {"folder.jar", "fifo.jar", "empty.jar", "text.jar", "missing.jar"})
        EXPECT_FALSE(zip_open((dir_ / name).c_str())) << name;
    EXPECT_FALSE(zip_open(nullptr));
}

TEST_F(ResourcesZipReader, LengthsSuffixesAndNameBuffers) {
    // Names chosen so that a buffer holds the first and third matches but not the second.
    vqres_test::writeTree(dir_.path(), {{"bbbbbbbbbb.properties", "b"}, {"c.properties", "c"}});
    Zip zip(zip_open(make("names.zip",
                          "zip -q names.zip a.properties bbbbbbbbbb.properties "
                          "c.properties c.bin")
                         .c_str()));
    ASSERT_TRUE(zip);
    // The second match, bbbbbbbbbb.properties, needs 22 bytes, and only 13 are left after the
    // first. It is skipped and the third one still fits, so the call returns 2 although three
    // names match.
    char buffer[26];  // "a.properties\0" (13) + "c.properties\0" (13)
    // Filled with a visible character so that a missing NUL can't pass for one.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(zip_list_files(zip.get(), ".properties", buffer, sizeof buffer), 2);
    // The explicit 26 keeps the NULs; built from the literal alone, the string would end at the
    // first.
    EXPECT_EQ(std::string(buffer, 26), std::string("a.properties\0c.properties\0", 26));
    EXPECT_EQ(zip_list_files(zip.get(), ".properties", buffer, 12), 0);  // no room for a NUL
    EXPECT_EQ(zip_list_files(zip.get(), ".properties", buffer, 13), 1);

    // Suffixes match without regard to case, unlike the member names in zip_stat. "S" finds the
    // three names ending in s, and the empty suffix matches all four. The last entry is one
    // character longer than the longest name, so a comparison that doesn't check the lengths first
    // would start in front of the name.
    const struct {
        const char* suffix;
        int count;
    } suffixes[] = {
        {".PROPERTIES", 3}, {".properties", 3},           {"S", 3}, {".bin", 1}, {"", 4},
        {".jar", 0},        {"xbbbbbbbbbb.properties", 0}};
    for (const auto& s : suffixes)
        EXPECT_EQ(zip_get_no_of_elements(zip.get(), s.suffix), s.count) << s.suffix;

    struct stat st;
    ASSERT_EQ(zip_stat(zip.get(), "c.bin", &st), 1);
    EXPECT_EQ(st.st_size, 3000);
    EXPECT_EQ(zip_stat(zip.get(), "C.BIN", &st), 0);  // names are compared exactly
    EXPECT_EQ(zip_stat(nullptr, "c.bin", &st), 0);
    // The size must match exactly: one byte too few and one too many are both refused.
    std::string data(2999, '\0');
    EXPECT_EQ(zip_get(zip.get(), "c.bin", &data[0], 2999), 0);  // one less than the size
    data.resize(3001);
    EXPECT_EQ(zip_get(zip.get(), "c.bin", &data[0], 3001), 0);
    EXPECT_EQ(zip_get(zip.get(), "missing", &data[0], 1), 0);
    EXPECT_EQ(zip_get_no_of_elements(nullptr, ""), 0);
}

TEST_F(ResourcesZipReader, OneOpenFileSharedByArchivesAndDirectoryCopies) {
    const std::string first = make("one.zip", "zip -q one.zip a.properties");
    const std::string second = make("two.zip", "zip -q two.zip c.bin");
    Zip one(zip_open(first.c_str()));
    Zip two(zip_open(second.c_str()));  // closes one's file
    ASSERT_TRUE(one && two);
    zip_t* copy = zip_dup_zip_t(one.get());
    ASSERT_NE(copy, nullptr);
    std::string data;
    // Each read finds another archive's file open and has to switch. The second round shows that
    // an archive can be read again after it was displaced.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(read(one.get(), "a.properties", data));
        EXPECT_EQ(data, "greeting=hello\n");
        ASSERT_TRUE(read(two.get(), "c.bin", data));
        EXPECT_EQ(data.size(), 3000u);
        ASSERT_TRUE(read(copy, "a.properties", data));  // a copy reopens by its path
        EXPECT_EQ(data, "greeting=hello\n");
    }
    // Closing one archive and freeing the copy must leave the first usable, so the copy's
    // directory has to be its own.
    two.reset();
    zip_free_zip_t(copy);
    ASSERT_TRUE(read(one.get(), "a.properties", data));
    zip_free_zip_t(nullptr);
    zip_close(nullptr);
    char* text = zip_strdup("abc");
    EXPECT_STREQ(text, "abc");
    // Released with free, so zip_strdup must allocate with malloc and not with new[].
    free(text);
    EXPECT_EQ(zip_strdup(nullptr), nullptr);
}

// Byte surgery on a Python-made archive of one stored and one deflated member.
class ResourcesZipCorruption : public ResourcesZipReader {
  protected:
    void SetUp() override {
        // The base comes first: it installs the hook and writes a.properties and c.bin, which the
        // archive below needs.
        ResourcesZipReader::SetUp();
        std::string zeros(200000, '\0');
        vqres_test::writeTree(dir_.path(), {{"zeros", zeros}});
        // The order of the names fixes the order in the archive, so the first header found belongs
        // to a.properties and the second to c.bin.
        pristine_ = vqtest::readFile(python("base.zip", "", {"a.properties", "c.bin", "zeros"}));
    }

    // Zip numbers are little-endian, so 0x02014b50 is searched as the bytes 50 4B 01 02. `nth`
    // counts from 0; the result is npos when there are fewer matches.
    static size_t find(const std::string& archive, uint32_t signature, int nth = 0) {
        const char bytes[4] = {static_cast<char>(signature), static_cast<char>(signature >> 8),
                               static_cast<char>(signature >> 16),
                               static_cast<char>(signature >> 24)};
        size_t at = archive.find(std::string(bytes, 4));
        while (nth-- > 0 && at != std::string::npos)
            at = archive.find(std::string(bytes, 4), at + 1);
        return at;
    }
    static void put16(std::string& s, size_t at, uint16_t v) {
        s[at] = static_cast<char>(v);
        s[at + 1] = static_cast<char>(v >> 8);
    }
    // Low half first: 0x7FFFFFF0 is written as F0 FF FF 7F. The four bytes must already exist, as
    // nothing here grows the string.
    static void put32(std::string& s, size_t at, uint32_t v) {
        put16(s, at, static_cast<uint16_t>(v));
        put16(s, at + 2, static_cast<uint16_t>(v >> 16));
    }
    static uint32_t get32(const std::string& s, size_t at) {
        uint32_t v = 0;
        // Goes from the highest byte down. The cast to unsigned char stops a byte such as 0xF0
        // from being sign-extended over the bytes already gathered.
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
        return v;
    }

    // Opens the bytes and reads every member: "open" when the archive is refused, "read" when
    // a member is, "ok" when all read. Any read that succeeds gives the bytes of one of the
    // original members (a flipped name byte renames a member without changing its data).
    std::string outcome(const std::string& bytes, const std::vector<std::string>& originals) {
        // The same path is rewritten for each variant; the previous archive was closed when its
        // Zip went out of scope.
        const std::string path = dir_ / "mutated.zip";
        EXPECT_TRUE(vqtest::writeFile(path, bytes));
        Zip zip(zip_open(path.c_str()));
        if (!zip) return "open";
        std::string result = "ok";
        for (const std::string& name : listed(zip.get(), "")) {
            std::string data;
            if (!read(zip.get(), name, data)) {
                // One refused member decides the result, but the loop goes on, so the bytes of the
                // remaining members are still checked.
                result = "read";
                continue;
            }
            EXPECT_NE(std::find(originals.begin(), originals.end(), data), originals.end()) << name;
        }
        return result;
    }

    std::string outcome(const std::string& bytes) {
        std::vector<std::string> originals;
        // The files that went into pristine_, read back from the folder.
        for (const char* name : {"a.properties", "c.bin", "zeros"})
            originals.push_back(vqtest::readFile(dir_ / name));
        return outcome(bytes, originals);
    }

    // The unchanged archive; a case alters its own copy.
    std::string pristine_;
};

TEST_F(ResourcesZipCorruption, CorruptAndLyingHeadersFailCleanly) {
    const uint32_t kCen = 0x02014b50, kLoc = 0x04034b50, kEnd = 0x06054b50;
    const size_t cen = find(pristine_, kCen);
    const size_t loc = find(pristine_, kLoc);
    const size_t end = find(pristine_, kEnd);
    // If a second central header is found, the first exists too, so this one check also covers
    // `cen`.
    const size_t secondCen = find(pristine_, kCen, 1);
    ASSERT_NE(secondCen, std::string::npos);
    // The cases patch fields at their fixed offsets. In a central header these are 20 compressed
    // size, 24 size, 28 name length, 32 comment length and 42 local offset; in the end record 4
    // disk number, 8 and 10 entry counts, 12 directory size, 16 directory offset and 20 comment
    // length. A null error means that only the outcome is checked, as damaged data can be noticed
    // at more than one point.
    const struct {
        const char* what;
        std::function<void(std::string&)> change;
        const char* outcome;
        const char* error;
    } cases[] = {
        {"central signature", [&](std::string& s) { s[cen + 1] ^= 0xFF; }, "open",
         "Invalid central directory header signature"},
        {"local signature", [&](std::string& s) { s[loc] ^= 0xFF; }, "read",
         "Invalid LOC header signature"},
        {"name length past the directory",
         [&](std::string& s) { put16(s, secondCen + 28, 0xFFFF); }, "open", "Invalid CEN header"},
        {"comment length past the directory", [&](std::string& s) { put16(s, cen + 32, 5000); },
         "open", "Invalid CEN header"},
        {"local offset past the directory", [&](std::string& s) { put32(s, cen + 42, 0x7FFFFFF0); },
         "open", "Invalid CEN header"},
        {"two members at one offset",
         [&](std::string& s) { put32(s, secondCen + 42, get32(s, cen + 42)); }, "open",
         "Invalid CEN header"},
        {"local extra length past the directory",
         [&](std::string& s) { put16(s, loc + 28, 0xFFFF); }, "read", "Invalid LOC header"},
        {"deflate stream cut short",
         [&](std::string& s) { put32(s, cen + 20, get32(s, cen + 20) - 7); }, "read",
         "Invalid entry compressed size"},
        {"member inflating past its size",
         [&](std::string& s) { put32(s, cen + 24, get32(s, cen + 24) - 1); }, "read", nullptr},
        {"member inflating short of its size",
         [&](std::string& s) { put32(s, cen + 24, get32(s, cen + 24) + 1); }, "read", nullptr},
        {"flipped data byte", [&](std::string& s) { s[loc + 50] ^= 0x01; }, "read", nullptr},
        {"second disk", [&](std::string& s) { put16(s, end + 4, 1); }, "open",
         "Cannot contain more than one drive"},
        {"entries on this disk differ", [&](std::string& s) { put16(s, end + 8, 1); }, "open",
         "Cannot contain more than one drive"},
        {"Zip64 markers", [&](std::string& s) { put32(s, end + 16, 0xFFFFFFFF); }, "open",
         "Invalid end-of-central-directory header"},
        {"directory larger than the file", [&](std::string& s) { put32(s, end + 12, 0x7FFFFFFF); },
         "open", "Invalid end-of-central-directory header"},
        {"more entries than the directory holds",
         [&](std::string& s) {
             // Both counts change together; if they differed, the archive would be refused as
             // spanning several disks before this check. A central header takes at least 46 bytes,
             // so 900 of them need 41,400, far more than the three entries here occupy.
             put16(s, end + 8, 900);
             put16(s, end + 10, 900);
         },
         "open", "Invalid end-of-central directory header"},
        {"Zip64 locator before the end record",
         [&](std::string& s) {
             // The locator is a 20-byte record that stands directly before the end record. Its
             // signature alone has to cause the refusal; the other fields stay zero, and inserting
             // it leaves the end record itself unchanged.
             std::string locator(20, '\0');
             put32(locator, 0, 0x07064b50);
             s.insert(end, locator);
         },
         "open", "Invalid end-of-central-directory header"},
        {"comment running past the end", [&](std::string& s) { put16(s, end + 20, 1); }, "open",
         "Unable to locate end-of-central-directory record"},
    };
    for (const auto& c : cases) {
        std::string bytes = pristine_;
        c.change(bytes);
        // Cleared so that a message from the previous case can't satisfy this one.
        lastError.clear();
        EXPECT_EQ(outcome(bytes), c.outcome) << c.what;
        if (c.error != nullptr) {
            EXPECT_EQ(lastError, c.error) << c.what;
        }
    }
    // The untouched archive reads, so the failures above come from the changes and not from the
    // archive.
    EXPECT_EQ(outcome(pristine_), "ok");
}

TEST_F(ResourcesZipCorruption, ASmallFileCannotStandForMuchData) {
    // 200,000 zero bytes deflate to a few hundred; declared as 1,000 the read stops there.
    std::string bytes = pristine_;
    const size_t cen = find(bytes, 0x02014b50);
    // The search starts at the central directory because the name also stands in the member's
    // local header, further forward.
    const size_t zeros = bytes.find("zeros", cen);
    ASSERT_NE(zeros, std::string::npos);
    // The name follows the 46 fixed bytes of a central header, so this steps back to the header's
    // start, and offset 24 from there is the uncompressed size.
    const size_t header = zeros - 46;
    put32(bytes, header + 24, 1000);
    ASSERT_TRUE(vqtest::writeFile(dir_ / "bomb.zip", bytes));
    Zip zip(zip_open((dir_ / "bomb.zip").c_str()));
    ASSERT_TRUE(zip);
    std::string data(1000, '\0');
    // The buffer matches the declared size, so the size check passes and the refusal has to come
    // from the inflating itself, which must not write past these 1,000 bytes.
    EXPECT_EQ(zip_get(zip.get(), "zeros", &data[0], data.size()), 0);
}

// Every truncation and every byte flipped in a small archive: refused or read correctly, with
// no over-read under AddressSanitizer.
TEST_F(ResourcesZipCorruption, EveryTruncationAndFlippedByte) {
    std::string small;
    {
        vqres_test::writeTree(dir_.path(), {{"s1", "alpha=1\n"}, {"s2", std::string(300, 'z')}});
        small = vqtest::readFile(python("small.zip", "", {"s1", "s2"}));
    }
    // Makes sure the loops below have an archive to work on, as an empty one would pass without
    // testing anything.
    ASSERT_GT(small.size(), 100u);
    const std::vector<std::string> originals = {"alpha=1\n", std::string(300, 'z')};
    EXPECT_EQ(outcome(small, originals), "ok");
    // Stops one short of the full size. Any cut removes part of the end record, which is the last
    // thing in this archive, so no shortened version may read as "ok".
    for (size_t length = 0; length < small.size(); ++length) {
        const std::string result = outcome(small.substr(0, length), originals);
        EXPECT_NE(result, "ok") << "truncated to " << length;
    }
    for (size_t at = 0; at < small.size(); ++at) {
        std::string bytes = small;
        bytes[at] ^= 0xFF;
        // The outcome itself is not compared, because some bytes, such as the time stamps, can
        // change without harm. outcome() still requires that any member it can read has the bytes
        // of one of the originals.
        outcome(bytes, originals);  // checks the bytes of whatever reads
    }
}

}  // namespace
