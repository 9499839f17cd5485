// The byte streams: ASCII85 beside Python's encoder, PFB to text beside t1ascii on every
// urw-base35 font, and the edge cases of the memory, file and line readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "stream/ascii85_encoder.h"
#include "stream/binary_to_ascii.h"
#include "stream/file_reader.h"
#include "stream/line_reader.h"
#include "stream/memory_reader.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using tessmer::Ascii85Encoder;
using tessmer::BasicDataStream;
using tessmer::BinaryToAscii;
using tessmer::FileReader;
using tessmer::LineReader;
using tessmer::MemoryReader;

// Short helpers put a string into a MemoryReader, set a filter on it and drain the result, so that
// a test compares whole strings. Those are held against an outside program's output where there is
// one, and against strings worked out by hand at the edges. Stream failures arrive as one
// exception type, and the tests compare its code, in places with its message. The readers are also
// driven call by call, since what peek, the position and the end of the data give depends on the
// calls before.
const char* const kType1Folder = "/usr/share/fonts/X11/Type1";

// The result of read must stay an int until it is compared: as a char, a byte 0xFF could equal the
// -1 that marks the end.
std::string drain(tessmer::RODataStream& s) {
    std::string out;
    for (int c; (c = s.read()) != -1;) out += static_cast<char>(c);
    return out;
}

// The copy gives the reader a writable pointer, and &data[0] is valid for an empty string too. The
// filter works through the address of the reader, so the reader is declared first and outlives it.
std::string ascii85(std::string data) {
    MemoryReader bytes(reinterpret_cast<unsigned char*>(&data[0]),
                       static_cast<unsigned>(data.size()));
    Ascii85Encoder text(&bytes);
    return drain(text);
}

std::string toText(std::string data) {
    MemoryReader bytes(reinterpret_cast<unsigned char*>(&data[0]),
                       static_cast<unsigned>(data.size()));
    BinaryToAscii text(&bytes);
    return drain(text);
}

// Gives 0 when the step threw nothing. An exception of another type passes through and fails the
// test.
int errorCode(const std::function<void()>& step) {
    try {
        step();
    } catch (const BasicDataStream::error& e) {
        return e.code();
    }
    return 0;
}

// A line feed at the very end adds no further item: "" gives no lines and "\n" gives one empty
// line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(FontsAscii85, EqualsPythonsEncoderInLinesOf64) {
    // The fixed seed gives the same bytes on each run, so a failing case can be repeated.
    std::mt19937 random(85);
    auto randomBytes = [&](size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(random());
        return s;
    };
    // The lengths lie around the group of four bytes, and zeros come both as whole groups and as
    // leftovers, because only a whole zero group shortens to "z". The last case splits into ab00,
    // 0000, 00cd and 000, so just its second group is a "z". It needs the explicit length 15, as
    // the text holds zero bytes.
    std::vector<std::string> cases = {"",
                                      "a",
                                      "ab",
                                      "abc",
                                      std::string(1, '\0'),
                                      std::string(3, '\0'),
                                      std::string(4, '\0'),
                                      std::string(5, '\0'),
                                      std::string(200, '\xff'),
                                      std::string("ab\0\0\0\0\0\0\0\0cd\0\0\0", 15)};
    for (size_t n : {1, 2, 3, 4, 5, 63, 64, 65, 1000, 100000}) cases.push_back(randomBytes(n));
    // The 37 bytes end one byte into a group, so three zeros complete that group. 1023 whole zero
    // groups follow, a run of "z" over many lines, and the last zero joins the 3 random bytes.
    std::string run = randomBytes(37) + std::string(4096, '\0') + randomBytes(3);
    cases.push_back(run);

    vqtest::TempDir dir("fonts_a85");
    std::string script =
        "import base64,sys\nfor f in sys.argv[1:]:\n"
        "    print(base64.a85encode(open(f,'rb').read()).decode())\n";
    vqtest::writeFile(dir / "a85.py", script);
    // One Python process encodes all the files and prints one line for each in argument order, so
    // line i belongs to case i. The empty case prints an empty line and keeps the count right.
    std::string command = VQ_PYTHON " " + dir / "a85.py";
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string name = dir / std::to_string(i);
        ASSERT_TRUE(vqtest::writeFile(name, cases[i]));
        command += " " + name;
    }
    std::vector<std::string> python = lines(vqtest::capture(command));
    ASSERT_EQ(python.size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(cases[i].size()) +
                     " bytes");
        std::string ours = ascii85(cases[i]);
        ASSERT_GE(ours.size(), 3u);
        // Python's plain encoding has no end marker and no line breaks, so both are checked here
        // and removed before the texts are compared.
        EXPECT_EQ(ours.substr(ours.size() - 3), "~>\n");
        std::vector<std::string> got = lines(ours.substr(0, ours.size() - 3));
        // Written as k + 1 < size because size - 1 would wrap round for the empty case, which has
        // no lines.
        for (size_t k = 0; k + 1 < got.size(); ++k) EXPECT_EQ(got[k].size(), 64u) << k;
        if (!got.empty()) {
            EXPECT_LE(got.back().size(), 64u);
        }
        std::string joined;
        for (const auto& l : got) joined += l;
        EXPECT_EQ(joined, python[i]);

        // The block encoder of large downloads gives the same text, however the bytes come.
        for (size_t piece : {1, 3, 7, 4096}) {
            tessmer::Ascii85Block block;
            std::string text;
            auto put = [&](char c) { text += c; };
            const auto* bytes = reinterpret_cast<const unsigned char*>(cases[i].data());
            // Pieces of 1, 3 and 7 bytes cut through the groups of four, so the block must carry
            // leftover bytes from one feed to the next. The empty case makes no feed call, and
            // finish alone has to write the end marker.
            for (size_t at = 0; at < cases[i].size(); at += piece)
                block.feed(bytes + at, std::min(piece, cases[i].size() - at), put);
            block.finish(put);
            EXPECT_EQ(text, ours) << "pieces of " << piece;
        }
    }
}

TEST(FontsAscii85, EdgeCasesAndPeek) {
    EXPECT_EQ(ascii85(""), "~>\n");
    EXPECT_EQ(ascii85(std::string(4, '\0')), "z~>\n");
    // Three leftover bytes give four digits, and zeros among them are written out as "!".
    EXPECT_EQ(ascii85(std::string(3, '\0')), "!!!!~>\n");
    std::string ff = ascii85(std::string(200, '\xff'));
    // 200 bytes are 50 groups of five digits, 250 in all. The first line feed follows 64 digits at
    // position 64, the second comes 65 further on at 129.
    EXPECT_EQ(ff.find('\n'), 64u);
    EXPECT_EQ(ff.find('\n', 65), 129u);

    std::string data = "peek and read agree";
    MemoryReader bytes(reinterpret_cast<unsigned char*>(&data[0]),
                       static_cast<unsigned>(data.size()));
    Ascii85Encoder text(&bytes);
    std::string out;
    for (;;) {
        // Peeking twice must neither move the stream nor change the answer, at the end of the data
        // as well.
        int p = text.peek();
        ASSERT_EQ(text.peek(), p);
        int c = text.read();
        ASSERT_EQ(c, p);
        if (c == -1) break;
        out += static_cast<char>(c);
    }
    EXPECT_EQ(out, ascii85(data));
    EXPECT_EQ(text.read(), -1);
}

// The text of every PFB of the urw-base35 fonts equals t1ascii's apart from letter case, line
// breaks included: binary segments become lines of 64 digits, each segment ended by a line feed.
TEST(FontsBinaryToAscii, EveryUrwFontEqualsT1ascii) {
    std::vector<std::string> fonts;
    for (const auto& e : std::filesystem::directory_iterator(kType1Folder))
        if (e.path().extension() == ".pfb") fonts.push_back(e.path().string());
    std::sort(fonts.begin(), fonts.end());
    ASSERT_GE(fonts.size(), 35u);
    auto upper = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](char c) { return std::toupper(c); });
        return s;
    };
    for (const std::string& font : fonts) {
        SCOPED_TRACE(font);
        FileReader source{tessmer::filename(font.c_str())};
        BinaryToAscii text(&source);
        std::string ours = drain(text);
        // The option -l 64 makes the peer break its hexadecimal lines where the filter does.
        std::string peer = vqtest::capture("t1ascii -l 64 " + vqtest::quote(font));
        // An empty answer, as when the program is not installed, stops here instead of showing up
        // as a difference in the text.
        ASSERT_FALSE(peer.empty());
        EXPECT_EQ(upper(ours), upper(peer));
    }
}

// Builds one PFB segment: 0x80, the type, the length in four bytes with the lowest first, then the
// body. A type 1 body of 5 bytes starts 80 01 05 00 00 00.
std::string segment(int type, const std::string& body) {
    std::string s = {'\x80', static_cast<char>(type)};
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
    return s + body;
}

TEST(FontsBinaryToAscii, SegmentsAndFormatErrors) {
    std::string binary;
    // The values are all 0xF0 or more, so a byte widened with its sign would give wrong digits. 40
    // bytes make 80 digits: a line of 64, broken after byte 31, and one of 16.
    for (int i = 0; i < 40; ++i) binary += static_cast<char>(0xF0 + i % 16);
    // The end segment is just 0x80 and 3, with no length. The CR LF in the text segment has to
    // come out unchanged.
    std::string pfb = segment(1, "%!FT\r\n") + segment(2, binary) + "\x80\x03";
    std::string out = toText(pfb);
    std::string expectedHex;
    for (int i = 0; i < 40; ++i) {
        char two[3];
        snprintf(two, sizeof two, "%02X", 0xF0 + i % 16);
        expectedHex += two;
        if (i == 31) expectedHex += '\n';
    }
    EXPECT_EQ(out, "%!FT\r\n" + expectedHex + "\n");

    // Two binary segments: each ends with a line feed, text between them passes unchanged.
    EXPECT_EQ(toText(segment(2, "\x01") + segment(1, "x") + segment(2, "\xab\xcd") + "\x80\x03"),
              "01\nxABCD\n");

    // A segment's header takes 6 bytes, so the cut at 6 leaves no body and the cut at 9 leaves
    // three of the six bytes promised. Each case is drained whole, since some errors show only
    // after good data.
    struct Bad {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"first byte not 0x80", "%!PS-AdobeFont"},
        {"unknown type", "\x80\x04"},
        {"zero length", segment(1, "")},
        {"nothing after the length", segment(1, "abc").substr(0, 6)},
        {"length cut short", std::string("\x80\x01\x05", 3)},
        {"segment cut short", segment(2, "abcdef").substr(0, 9)},
        {"no end segment", segment(1, "abc")},
        {"empty", ""},
    };
    for (const Bad& b : bad) EXPECT_EQ(errorCode([&] { toText(b.bytes); }), 1) << b.what;

    MemoryReader none;
    BinaryToAscii filter(&none);
    // The filter reports a source without data under its own code 2, already on peek; the reader
    // used alone gives 5.
    EXPECT_EQ(errorCode([&] { filter.peek(); }), 2);
}

TEST(FontsMemoryReader, PositionsAndMissingData) {
    unsigned char data[] = {'a', 'b', 'c'};
    MemoryReader r(data, 3);
    // The result is the position really taken, held between 0 and the length: -5 becomes 0 and 99
    // becomes 3, which is the end.
    EXPECT_EQ(r.setreadposition(-5), 0u);
    EXPECT_EQ(r.setreadposition(99), 3u);
    EXPECT_TRUE(r.eof());
    EXPECT_EQ(r.read(), -1);
    // Moving back from the end makes the data readable again.
    EXPECT_EQ(r.setreadposition(1), 1u);
    EXPECT_EQ(r.peek(), 'b');
    EXPECT_EQ(r.read(), 'b');
    EXPECT_EQ(r.pos(), 2u);
    EXPECT_EQ(r.length(), 3u);
    // After close the length is 0, but a read throws instead of giving -1: missing data is kept
    // apart from the end of data.
    r.close();
    EXPECT_EQ(r.length(), 0u);
    std::string message;
    try {
        r.read();
    } catch (const BasicDataStream::error& e) {
        message = std::to_string(e.code()) + " " + e.message().c_str();
    }
    EXPECT_EQ(message, "5 MemoryReader attempts to read from NULL pointer");
    EXPECT_EQ(errorCode([&] { MemoryReader().peek(); }), 5);
}

TEST(FontsFileReader, ReadsAFileAndTurnsFileErrorsIntoError4) {
    vqtest::TempDir dir("fonts_filereader");
    vqtest::writeFile(dir / "f", "xyz");
    FileReader r{tessmer::filename((dir / "f").c_str())};
    EXPECT_EQ(r.peek(), 'x');
    EXPECT_EQ(drain(r), "xyz");
    EXPECT_EQ(r.peek(), -1);

    auto message = [](FileReader& reader) {
        try {
            reader.read();
        } catch (const BasicDataStream::error& e) {
            return std::to_string(e.code()) + " " + e.message().c_str();
        }
        return std::string("no error");
    };
    FileReader closed;
    // The stream's code 4 comes first, then the file layer's own code and text inside the message.
    EXPECT_EQ(message(closed), "4 File error 3: File is not initialized");
    // A regular file whose reads fail: the process's own memory has nothing at address 0.
    FileReader memory{tessmer::filename("/proc/self/mem")};
    // The file opens, and the failure comes with the first read, carrying the system's text for an
    // input/output error.
    EXPECT_EQ(message(memory), "4 File error 2: Input/output error");
}

TEST(FontsLineReader, LineEndsNumbersAndTheEndOfTheData) {
    vqtest::TempDir dir("fonts_linereader");
    std::string longLine(5000, 'q');
    // CR LF, CR and LF each end one line. The 5000 characters check that a long line comes back in
    // one piece, and "last" has no line end.
    vqtest::writeFile(dir / "lines", "a\r\nb\rc\n" + longLine + "\n\nlast");
    tessmer::file f(tessmer::filename((dir / "lines").c_str()), tessmer::file::readonly);
    LineReader r(f);
    EXPECT_STREQ(r.readline().c_str(), "a");
    EXPECT_STREQ(r.readline().c_str(), "b");
    EXPECT_STREQ(r.readline().c_str(), "c");
    EXPECT_EQ(r.line(), 4u);  // three lines counted
    EXPECT_EQ(std::string(r.readline().c_str()), longLine);
    EXPECT_STREQ(r.readline().c_str(), "");
    // An empty line is not the end of the data, so a caller has to ask eof() and not test for an
    // empty string.
    EXPECT_FALSE(r.eof());
    EXPECT_STREQ(r.readline().c_str(), "last");
    EXPECT_TRUE(r.eof());
    // The count starts at 1 and goes up with each line end. Five were passed, and "last" had none,
    // so it stays at 6.
    EXPECT_EQ(r.line(), 6u);
    EXPECT_EQ(r.peek(), -1);

    // This reader takes a byte 0xFF as the end of the data: the second line gives "tw", and the
    // rest is not delivered.
    vqtest::writeFile(dir / "ff", "one\ntw\xffo\n");
    tessmer::file g(tessmer::filename((dir / "ff").c_str()), tessmer::file::readonly);
    LineReader s(g);
    EXPECT_STREQ(s.readline().c_str(), "one");
    EXPECT_STREQ(s.readline().c_str(), "tw");
    EXPECT_TRUE(s.eof());
}

}  // namespace
