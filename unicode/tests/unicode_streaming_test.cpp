// The serialised string form against Python's struct packing, damaged and hostile streams, and
// the stdio layer under it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "unicode_test_support.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"
#include "vquni/file_stream.h"
#include "vquni/unicode_string_streamer.h"

namespace {

using vquni_test::u16;
using vquni_test::Units;

// Python's format '>i%dH' gives a big-endian signed 4-byte count and then big-endian 2-byte units
// without padding, so {'a', 'b'} becomes 00 00 00 02 00 61 00 62. The units travel as decimal
// arguments and the bytes come back as hex, so zeros and line ends in the data never pass through
// a text pipe.
std::string pythonPacked(const Units& units) {
    std::ostringstream args;
    for (unsigned short u : units) args << " " << u;
    const std::string script =
        "import struct, sys\n"
        "u = [int(a) for a in sys.argv[1:]]\n"
        "sys.stdout.write(struct.pack('>i%dH' % len(u), len(u), *u).hex())";
    const std::string hex =
        vqtest::capture(std::string(VQ_PYTHON) + " -c " + vqtest::quote(script) + args.str());
    std::string bytes;
    // Two hex digits make one byte. The bound i + 1 drops a lone last character, and empty output
    // gives an empty string.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Reads one string from a file holding `bytes`.
UnicodeString readBack(const vqtest::TempDir& dir, const std::string& bytes) {
    const std::string path = dir / "in.bin";
    EXPECT_TRUE(vqtest::writeFile(path, bytes));
    _FileStream* in = T_FileStream_open(path.c_str(), "rb");
    // The string starts with text and is not bogus, so a streamIn that left it alone would fail
    // both the bogus checks and the zero-length check of the callers.
    UnicodeString s("previous");
    UnicodeStringStreamer::streamIn(&s, in);
    T_FileStream_close(in);
    return s;
}

TEST(UnicodeStreaming, BytesEqualPythonsStructPackingAndReadBack) {
    vqtest::TempDir dir("vquni-stream");
    // The inner zero, 0xFFFF and the unpaired surrogate 0xD800 must come through unchanged: the
    // count alone decides where the text ends, and units are not checked as UTF-16.
    const Units units = {'h', 0x00E9, 0x4E00, 0xFFFF, 0x0000, 0xD800, 'z'};
    const std::string path = dir / "out.bin";
    _FileStream* out = T_FileStream_open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const UnicodeString first = u16(units);
    const UnicodeString second("ab");
    UnicodeStringStreamer::streamOut(&first, out);
    // A second string directly behind the first shows that streamIn consumes exactly its own
    // bytes: 4 + 7 * 2 = 18 for the first, then 4 + 2 * 2 = 8.
    UnicodeStringStreamer::streamOut(&second, out);
    T_FileStream_close(out);
    EXPECT_EQ(vqtest::readFile(path), pythonPacked(units) + pythonPacked({'a', 'b'}));

    _FileStream* in = T_FileStream_open(path.c_str(), "rb");
    UnicodeString a, b, c;
    UnicodeStringStreamer::streamIn(&a, in);
    UnicodeStringStreamer::streamIn(&b, in);
    UnicodeStringStreamer::streamIn(&c, in);  // nothing left
    T_FileStream_close(in);
    EXPECT_FALSE(a.isBogus());
    EXPECT_TRUE(a == first);
    EXPECT_TRUE(b == second);
    EXPECT_TRUE(c.isBogus());
}

TEST(UnicodeStreaming, ShortDamagedAndHostileStreamsGiveBogus) {
    vqtest::TempDir dir("vquni-stream");
    const std::string whole = pythonPacked({'a', 0x4E00, 'c'});
    // Four count bytes and three 2-byte units. The cuts below therefore end inside the count for 0
    // to 3 and at or behind its end for 4 to 9. The check also stops the test if Python gave
    // nothing, which would leave the loop without a single case.
    ASSERT_EQ(whole.size(), 10u);
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_TRUE(readBack(dir, whole.substr(0, cut)).isBogus()) << "cut at " << cut;
    EXPECT_FALSE(readBack(dir, whole).isBogus());

    // A stored count of 0 is an empty, normal string even at the end of the file.
    const UnicodeString empty = readBack(dir, std::string(4, '\0'));
    EXPECT_FALSE(empty.isBogus());
    EXPECT_EQ(empty.length(), 0);
    // A negative count, and a huge one with a few bytes behind it: bogus, without reserving
    // memory for the count.
    EXPECT_TRUE(readBack(dir, "\xFF\xFF\xFF\xFE" + std::string(8, 'x')).isBogus());
    // Read as big-endian signed numbers, the two counts are -2 and 2147483647. The 64 bytes behind
    // the second hold just 32 units.
    EXPECT_TRUE(readBack(dir, "\x7F\xFF\xFF\xFF" + std::string(64, 'x')).isBogus());
    // An odd byte after whole units does not count as a unit.
    EXPECT_TRUE(readBack(dir, std::string("\0\0\0\2\0a\0", 7)).isBogus());
}

TEST(UnicodeFileStream, StdioLayer) {
    vqtest::TempDir dir("vquni-stream");
    const std::string path = dir / "six.txt";
    ASSERT_TRUE(vqtest::writeFile(path, "ab\ncd\n"));
    EXPECT_TRUE(T_FileStream_file_exists(path.c_str()));
    EXPECT_FALSE(T_FileStream_file_exists((dir / "none").c_str()));
    _FileStream* f = T_FileStream_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(T_FileStream_size(f), 6);
    // Asking for the size has not moved the read position, and peek leaves its character in place,
    // so getc returns the same 'a' next.
    EXPECT_EQ(T_FileStream_peek(f), 'a');
    EXPECT_EQ(T_FileStream_getc(f), 'a');
    // The character pushed back differs from the one read, so the line read below shows that it
    // comes from the pushback and not from the file.
    EXPECT_EQ(T_FileStream_ungetc('A', f), 'A');
    char line[8];
    EXPECT_STREQ(T_FileStream_readLine(f, line, sizeof line), "Ab\n");
    T_FileStream_rewind(f);
    char block[10];
    // The result counts whole blocks, not bytes: a 10-byte block that gets 6 bytes counts as 0,
    // and the 6-byte block further down counts as 1. Running short sets the end mark but is no
    // error.
    EXPECT_EQ(T_FileStream_read(f, block, 10), 0);  // only 6 bytes are there
    EXPECT_NE(T_FileStream_eof(f), 0);
    EXPECT_EQ(T_FileStream_error(f), 0);
    T_FileStream_rewind(f);
    EXPECT_EQ(T_FileStream_read(f, block, 6), 1);
    EXPECT_EQ(T_FileStream_peek(f), EOF);
    T_FileStream_setError(f);  // a seek past the end succeeds, so no error is set
    EXPECT_EQ(T_FileStream_error(f), 0);
    T_FileStream_close(f);
    T_FileStream_close(nullptr);
    // Closing a null handle is accepted, while asking it for its error state reports one.
    EXPECT_NE(T_FileStream_error(nullptr), 0);

    _FileStream* tmp = T_FileStream_tmpfile();
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(T_FileStream_write(tmp, "xyz", 3), 1);
    EXPECT_GE(T_FileStream_writeLine(tmp, "line"), 0);
    EXPECT_EQ(T_FileStream_putc(tmp, '!'), '!');
    // 3 + 4 + 1 bytes: writeLine adds no line end of its own.
    EXPECT_EQ(T_FileStream_size(tmp), 8);
    T_FileStream_close(tmp);
    // The handle is a FILE pointer under another type, so a cast back must give the very streams
    // of the C library. These three are not closed here, as the rest of the process still uses
    // them.
    EXPECT_EQ(reinterpret_cast<FILE*>(T_FileStream_stdout()), stdout);
    EXPECT_EQ(reinterpret_cast<FILE*>(T_FileStream_stdin()), stdin);
    EXPECT_EQ(reinterpret_cast<FILE*>(T_FileStream_stderr()), stderr);
}

}  // namespace
