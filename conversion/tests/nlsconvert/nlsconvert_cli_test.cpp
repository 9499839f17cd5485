// nlsconvert run as a program: usage and exit statuses, messages, files, the data directory, and
// the line loop (long lines, line ends, wide and stateful targets) checked on its exact output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/program.h"
#include "vqtest/temp_dir.h"

namespace {

const std::string kProgram = VQ_PROGRAM_NLSCONVERT;

using vqtest::readFile;
using vqtest::writeFile;

struct Outcome {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// A scratch directory that is also the working directory of every run, so that no "conv31/"
// of the caller's is read.
class Scratch {
  public:
    std::string path(const std::string& name) const { return dir_ / name; }

    // Runs nlsconvert with `args`, `input` on standard input, and optionally a data directory in
    // the environment.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "",
                const char* envDataDirectory = nullptr) const {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        vqtest::ProgramOptions options;
        options.input = input;
        options.workdir = dir_.path();
        options.environment = {{"VQ_NLS_DATADIRECTORY", envDataDirectory}};
        vqtest::ProgramResult r = vqtest::runProgram(argv, options);
        return Outcome{r.status, r.out, r.err};
    }

  private:
    vqtest::TempDir dir_{"nlsconvert"};
};

std::string usageText() {
    return "Usage: " + kProgram +
           " -s SourceEncoding -t TargetEncoding [-v] [-r] [-d encodingDirectory] "
           "[input_filename -o output_filename]\n"
           "        -s SourceEncoding          Source Encoding of input stream\n"
           "        -t TargetEncoding          Target Encoding of output stream\n"
           "        -d Encodings Directory     Path to the directory which contains the "
           "\"conv\" directory\n"
           "        -v                         Verbose output\n"
           "        -r                         Replace exisiting files\n"
           "        -l                         list supported encodings\n";
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const std::string kListHead = "Available Supported Encodings:\n";
const std::string kListTail = "ISO-10646-UCS-2\n";

TEST(NlsconvertCli, NoArgumentsPrintsUsageAndListAndExitsOne) {
    Scratch s;
    Outcome o = s.run({});
    EXPECT_EQ(o.exitStatus, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(startsWith(o.err, usageText() + kListHead)) << o.err;
    EXPECT_TRUE(endsWith(o.err, "\n" + kListTail)) << o.err;
}

TEST(NlsconvertCli, ListNamesEveryRegisteredSetInAnyLetterCase) {
    Scratch s;
    std::vector<std::string> pairs = {
        "ISO_8859-1:1987 to ISO-10646-UCS-2\n",
        "ISO-10646-UCS-2 to UTF-8\n",
        "ISO-10646-UCS-2 to ESCAPED_UNICODE\n",
#ifdef VQ_NLSCONVERT_JPN
        "Shift_JIS to ISO-10646-UCS-2\n",
        "ISO-10646-UCS-2 to ISO-2022-JP\n",
#endif
#ifdef VQ_NLSCONVERT_CCK
        "Big5 to ISO-10646-UCS-2\n",
        "ISO-10646-UCS-2 to ISO-2022-KR\n",
#endif
#ifdef VQ_NLSCONVERT_SB
        "windows-1252 to ISO-10646-UCS-2\n",
        "ISO-10646-UCS-2 to KOI8-R\n",
#endif
    };
    for (const char* option : {"-l", "-L"}) {
        Outcome o = s.run({option});
        EXPECT_EQ(o.exitStatus, 0) << option;
        EXPECT_TRUE(startsWith(o.err, kListHead)) << o.err;
        EXPECT_TRUE(endsWith(o.err, "\n" + kListTail)) << o.err;
        for (const std::string& pair : pairs) {
            EXPECT_NE(o.err.find("\n" + pair), std::string::npos) << option << " lacks " << pair;
        }
    }
}

// Conversions through standard input and output, and the exit status of each outcome.
TEST(NlsconvertCli, StandardInputCasesAsATable) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int exitStatus;
        std::string out;
        std::string err;  // exact, unless it starts with the usage text
    };
    const std::string cut2 = "ERROR: Converting input buffer, Unknown Error Code (2)  (2)\n";
    const std::vector<Case> cases = {
        {"escaped output",
         {"-s", "latin1", "-t", "ESCAPED_UNICODE"},
         "caf\xE9\n",
         0,
         "caf\\u00E9\n",
         ""},
        {"options in capitals",
         {"-S", "latin1", "-T", "ESCAPED_UNICODE"},
         "caf\xE9\n",
         0,
         "caf\\u00E9\n",
         ""},
        {"a backslash before the line end escapes nothing",
         {"-s", "ESCAPED_UNICODE", "-t", "latin1"},
         "abc\\\nxyz\n",
         0,
         "abc\\\nxyz\n",
         ""},
        {"trailing backslash at the end",
         {"-s", "ESCAPED_UNICODE", "-t", "latin1"},
         "abc\\",
         2,
         "abc",
         cut2},
        {"UTF-8 cut at the end of the input",
         {"-s", "UTF-8", "-t", "latin1"},
         "ab\xC3",
         2,
         "ab",
         "ERROR: Converting input buffer, NLS_CONVERSION_SOURCE_EXHAUSTED  (-1304)\n"},
        {"CR LF and CR CR LF become LF",
         {"-s", "latin1", "-t", "UTF-8"},
         "a\r\nb\r\r\n\r\n",
         0,
         "a\nb\n\n",
         ""},
        {"no line feed where the input had none",
         {"-s", "latin1", "-t", "UTF-8"},
         "a\n\xE9",
         0,
         "a\n\xC3\xA9",
         ""},
        {"empty input", {"-s", "latin1", "-t", "UTF-8"}, "", 0, "", ""},
        {"UCS-2 target keeps its zero bytes",
         {"-s", "latin1", "-t", "ISO-10646-UCS-2"},
         "ab\n\n",
         0,
         std::string("a\0b\0\n\0\n\0", 8),
         ""},
        {"UCS-4 target",
         {"-s", "latin1", "-t", "ISO-10646-UCS-4"},
         "a\n",
         0,
         std::string("a\0\0\0\n\0\0\0", 8),
         ""},
        {"UCS-2 source refused",
         {"-s", "ISO-10646-UCS-2", "-t", "UTF-8"},
         std::string("a\0\n\0", 4),
         2,
         "",
         "ERROR: ISO-10646-UCS-2 input cannot be read line by line; use another source "
         "encoding\n"},
        {"UCS-4 source refused by alias",
         {"-s", "iso-10646-ucs-4", "-t", "UTF-8"},
         "",
         2,
         "",
         "ERROR: ISO-10646-UCS-4 input cannot be read line by line; use another source "
         "encoding\n"},
        {"unknown target",
         {"-s", "latin1", "-t", "no-such-set"},
         "a\n",
         2,
         "",
         "ERROR: Creating Encoding Converter ISO_8859-1:1987 to no-such-set, "
         "NLS_ENCODING_NOT_FOUND  (-1301)\n"},
        {"target missing", {"-s", "latin1"}, "a\n", 2, "", usageText()},
        {"value option last ends the scan", {"-t", "UTF-8", "-s"}, "a\n", 2, "", usageText()},
        {"empty value counts as absent", {"-s", "", "-t", "UTF-8"}, "a\n", 2, "", usageText()},
        {"empty output name is standard output",
         {"-s", "latin1", "-t", "UTF-8", "-o", ""},
         "a\n",
         0,
         "a\n",
         ""},
        {"unknown option is an input name",
         {"-s", "latin1", "-t", "UTF-8", "-x"},
         "a\n",
         2,
         "",
         "File to open\"-x\"\n"},
#ifdef VQ_NLSCONVERT_JPN
        {"Shift_JIS to UTF-8",
         {"-s", "Shift_JIS", "-t", "UTF-8"},
         "\x93\xFA\x96\x7B\n",
         0,
         "\xE6\x97\xA5\xE6\x9C\xAC\n",
         ""},
        {"ISO-2022-JP returns to ASCII before each line feed",
         {"-s", "UTF-8", "-t", "ISO-2022-JP"},
         "\xE6\x97\xA5\n\xE6\x97\xA5\n",
         0,
         "\x1B$BF|\x1B(B\n\x1B$BF|\x1B(B\n",
         ""},
#endif
#ifdef VQ_NLSCONVERT_CCK
        {"HZ leaves GB mode before each line feed",
         {"-s", "UTF-8", "-t", "hz-gb-2312"},
         "\xE4\xB8\xAD\n\xE4\xB8\xAD\n",
         0,
         "~{VP~}\n~{VP~}\n",
         ""},
        {"ISO-2022-KR shifts in before each line feed",
         {"-s", "UTF-8", "-t", "ISO-2022-KR"},
         "\xED\x95\x9C\n\xED\x95\x9C\n",
         0,
         "\x1B$)C\x0EGQ\x0F\n\x0EGQ\x0F\n",
         ""},
#endif
    };
    Scratch s;
    for (const Case& c : cases) {
        Outcome o = s.run(c.args, c.input);
        EXPECT_EQ(o.exitStatus, c.exitStatus) << c.what << "\n" << o.err;
        EXPECT_EQ(o.out, c.out) << c.what;
        if (startsWith(c.err, "Usage: ")) {
            EXPECT_TRUE(startsWith(o.err, c.err + kListHead)) << c.what << "\n" << o.err;
        } else {
            EXPECT_EQ(o.err, c.err) << c.what;
        }
    }
}

TEST(NlsconvertCli, VerboseMessagesFrameTheConversion) {
    Scratch s;
    Outcome o = s.run({"-v", "-s", "latin1", "-t", "UTF-8"}, "a\n");
    EXPECT_EQ(o.exitStatus, 0);
    EXPECT_EQ(o.out, "a\n");
    const std::string head =
        "Initializing the encoding conversion library\n"
        "Creating Encoding converter for ISO_8859-1:1987 to UTF-8\n" +
        kListHead;
    const std::string tail = kListTail +
                             "Deleting Encoding converter for ISO_8859-1:1987 to UTF-8\n"
                             "Terminating the encoding conversion library\n";
    EXPECT_TRUE(startsWith(o.err, head)) << o.err;
    EXPECT_TRUE(endsWith(o.err, tail)) << o.err;
}

TEST(NlsconvertCli, FilesExistingOutputAndReplace) {
    Scratch s;
    const std::string in = s.path("in.txt");
    const std::string out = s.path("out.txt");
    writeFile(in, "caf\xE9\n");
    writeFile(out, "keep me");
    const std::string exists = "File \"" + out + "\" exists, use -r to replace it\n";

    // Refused without -r, from a named file and from standard input alike.
    Outcome o = s.run({"-s", "latin1", "-t", "UTF-8", in, "-o", out});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, exists);
    o = s.run({"-s", "latin1", "-t", "UTF-8", "-o", out}, "stdin\n");
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, exists);
    EXPECT_EQ(readFile(out), "keep me");

    o = s.run({"-s", "latin1", "-t", "UTF-8", "-r", in, "-o", out});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(readFile(out), "caf\xC3\xA9\n");

    // Several input names: the last one counts.
    o = s.run({"-s", "latin1", "-t", "UTF-8", s.path("missing"), in});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.out, "caf\xC3\xA9\n");
}

TEST(NlsconvertCli, FileFailuresAreReportedAndExitTwo) {
    Scratch s;
    const std::string in = s.path("in.txt");
    writeFile(in, "a\n");
    const std::string missing = s.path("missing.txt");
    const std::string out = s.path("out.txt");

    Outcome o = s.run({"-s", "latin1", "-t", "UTF-8", missing, "-o", out});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, "File to open\"" + missing + "\"\n");
    EXPECT_FALSE(vqtest::fileExists(out)) << "nothing is created when the input cannot be read";

    const std::string noDir = s.path("no/such/dir/out.txt");
    o = s.run({"-s", "latin1", "-t", "UTF-8", in, "-o", noDir});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, "ERROR: Failed to create file \"" + noDir + "\"\n");

    // A directory opens but cannot be read: a read error is not the end of the input.
    o = s.run({"-s", "latin1", "-t", "UTF-8", s.path("")});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, "ERROR: Failed to read the input\n");

    // A full device is a failure too, not a silent loss of the text.
    o = s.run({"-s", "latin1", "-t", "UTF-8", "-r", in, "-o", "/dev/full"});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, "ERROR: Failed to write file \"/dev/full\"\n");
}

// Aliases of the data directory's "conv31/aliasreg.txt" are known only when the directory is
// given, by -d or by the environment (aliasreg.txt is read only after an encreg.txt).
TEST(NlsconvertCli, DataDirectoryFromOptionOrEnvironment) {
    Scratch s;
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + vqtest::quote(s.path("data/conv31"))), 0);
    writeFile(s.path("data/conv31/encreg.txt"), "/ nothing beyond the built-in pairs\n");
    writeFile(s.path("data/conv31/aliasreg.txt"), "our-latin ISO_8859-1:1987\n");
    const std::vector<std::string> args = {"-s", "our-latin", "-t", "ESCAPED_UNICODE"};

    Outcome o = s.run(args, "\xE9\n");
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err,
              "ERROR: Creating Encoding Converter our-latin to ESCAPED_UNICODE, "
              "NLS_ENCODING_NOT_FOUND  (-1301)\n");

    std::vector<std::string> withD = args;
    withD.insert(withD.end(), {"-d", s.path("data")});
    o = s.run(withD, "\xE9\n");
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.out, "\\u00E9\n");

    o = s.run(args, "\xE9\n", s.path("data").c_str());
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.out, "\\u00E9\n");
}

#ifdef VQ_NLSCONVERT_JPN
// The example that the README shows: the committed Shift_JIS sample, converted to UTF-8.
TEST(NlsconvertCli, ShiftJisExampleConvertsToUtf8) {
    Scratch s;
    const std::string sample =
        std::string(VQ_SOURCE_DIR) + "/conversion/nlsconvert/examples/japanese.sjis";
    Outcome o = s.run({"-s", "Shift_JIS", "-t", "UTF-8", sample});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out,
              "\u3053\u3093\u306B\u3061\u306F\u3001\u4E16\u754C\u3002\n"
              "\u3053\u308C\u306F Shift_JIS \u3067\u66F8\u304B\u308C\u305F\u65E5\u672C\u8A9E"
              "\u306E\u30C6\u30AD\u30B9\u30C8\u3067\u3059\u3002\n"
              "nlsconvert \u306F\u3053\u306E\u30D5\u30A1\u30A4\u30EB\u3092 UTF-8 \u306B\u5909"
              "\u63DB\u3057\u307E\u3059\u3002\n"
              "\u5168\u89D2\u8A18\u53F7\uFF08\u300C\u300D\u30FB\u30FC\uFF09\u3068\u534A\u89D2"
              "\u30AB\u30CA\uFF08\uFF76\uFF80\uFF76\uFF85\uFF09\u3082\u542B\u307F\u307E\u3059"
              "\u3002\n");
}
#endif

// Lines longer than the 4,999-byte line buffer come out whole: no line feed is added at a cut,
// characters cut by it are completed, and a CR LF split by it is still one line end.
TEST(NlsconvertCli, LongLinesAreNotSplit) {
    Scratch s;
    std::string kana;
    for (int i = 0; i < 4000; ++i) kana += "\xE3\x81\x82";  // 12,000 bytes; cuts fall mid-character
    const std::string longLine = kana + "x\n" + kana + "\n";
    Outcome o = s.run({"-s", "UTF-8", "-t", "UTF-8"}, longLine);
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_TRUE(o.out == longLine) << "output of " << o.out.size() << " bytes differs";

    struct Case {
        std::string input;
        std::string out;
    };
    const std::string a4998(4998, 'a');
    const std::string a4999(4999, 'a');
    const std::vector<Case> cases = {
        {a4999 + "\n", a4999 + "\n"},                 // exactly the buffer, then the line feed
        {a4999 + "\r\n", a4999 + "\n"},               // CR LF after a full buffer
        {a4998 + "\r\r\n" + "b\n", a4998 + "\nb\n"},  // CR CR LF split by the buffer
        {a4998 + "\rb\n", a4998 + "\rb\n"},           // CR inside the line at the cut
        {a4999 + "b", a4999 + "b"},                   // no line feed at the end
        {std::string(6000, '\r') + "\n", "\n"},       // a line of returns only
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        o = s.run({"-s", "latin1", "-t", "UTF-8"}, cases[i].input);
        EXPECT_EQ(o.exitStatus, 0) << i << ": " << o.err;
        EXPECT_TRUE(o.out == cases[i].out) << "case " << i << ": " << o.out.size() << " bytes";
    }
}

// What the line ends mean to the source form reaches its converter: Python's codecs read the same
// bytes whole, with invalid bytes replaced, and nlsconvert must agree, line by line.
TEST(NlsconvertCli, LineEndsAndInvalidBytesAsPythonReadsThem) {
    struct Case {
        const char* ours;
        const char* python;
        std::string input;
    };
    const std::string stray = "x=\"\x81\";y=\"\xA1\"<b>\n";
    std::vector<Case> cases = {
        {"UTF-8", "utf-8", "one\xFFx\ntwo\xFF\nthree\n"},
        {"UTF-8", "utf-8", "a\xC0\nb\xC1\nc\xF5\nd\xF8\ne\xE0\x41\nf\xF4\ng\xFF"},
    };
#ifdef VQ_NLSCONVERT_CCK
    cases.push_back({"hz-gb-2312", "hz", "abc~\ndef\n~{<:~}~\nghi\n"});
    for (const char* set : {"GB2312", "Big5", "KS_C_5601-1987", "GBK"}) {
        cases.push_back({set, set, stray + "\xA1\n"});
    }
#endif
#ifdef VQ_NLSCONVERT_JPN
    cases.push_back({"EUC-JP", "euc_jp", stray + "\x8F\"\n\xA1\n"});
    cases.push_back({"Shift_JIS", "shift_jis", "x=\"\x81\";y=\"\x81\"<b>\n\x81\n"});
#endif
    Scratch s;
    for (const Case& c : cases) {
        writeFile(s.path("in"), c.input);
        std::string expected = vqtest::capture(
            VQ_PYTHON
            " -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], \"rb\").read()"
            ".decode(sys.argv[2], \"replace\").encode(\"utf-8\"))' " +
            vqtest::quote(s.path("in")) + " " + c.python);
        ASSERT_FALSE(expected.empty()) << c.python;
        Outcome o = s.run({"-s", c.ours, "-t", "UTF-8", s.path("in")});
        EXPECT_EQ(o.exitStatus, 0) << c.ours << ": " << o.err;
        EXPECT_EQ(o.out, expected) << c.ours << ": " << c.input;
    }
#ifdef VQ_NLSCONVERT_CCK
    // Python has no EUC-TW, and its Cp949 maps the single byte 0x81 where ours has U+00AC: the
    // quote after a stray lead byte must survive there too.
    writeFile(s.path("in"), stray);
    EXPECT_EQ(s.run({"-s", "cns11643_1", "-t", "UTF-8", s.path("in")}).out,
              "x=\"\xEF\xBF\xBD\";y=\"\xEF\xBF\xBD\"<b>\n");
    EXPECT_EQ(s.run({"-s", "Cp949", "-t", "UTF-8", s.path("in")}).out,
              "x=\"\xC2\xAC\";y=\"\xEF\xBF\xBD\"<b>\n");
#endif
}

// Large files of short and long lines, with stray lead bytes and carriage returns at line ends,
// come out as Python's codecs give the whole text (line-end returns removed): the lines that go to
// the converter together, those that go alone, and lines across the read buffer's end all agree.
TEST(NlsconvertCli, LargeMixedFilesAgreeWithPython) {
    // For each case N (source codec, target codec, and the byte that ends some lines as a stray
    // lead, "" for none), writes <dir>/in<N> in the source form and <dir>/expected<N>.
    static const char* const kMake = R"(
import os, random, re, sys
d = sys.argv[1]
for n, (src, dst, stray) in enumerate(zip(*[iter(sys.argv[2:])] * 3)):
    stray = os.fsencode(stray)
    pool = [c for c in 'abcXYZ019 ="<>;\u00e9\u0436\u042f\u3002\u3042\u30ab\u4e2d\u6587\u5b57\ud55c\uae00'
            if c.isascii() or c.encode(src, 'ignore') and c.encode(dst, 'ignore')]
    assert len([c for c in pool if not c.isascii()]) >= 2, pool
    rnd = random.Random(27)
    chars = ''.join(rnd.choice(pool) for _ in range(20000))
    out = bytearray()
    while len(out) < 160000:
        k = rnd.choice([0, 1, 2, 5, 20, 40, 70] * 8 + [4990, 5001, 9000])
        at = rnd.randrange(len(chars) - k)
        out += chars[at:at + k].encode(src)
        end = rnd.random()
        out += stray if stray and end < 0.1 else b''
        out += b'\r\n' if end > 0.85 else b'\r\r\n' if end > 0.8 else b'\n'
    open('%s/in%d' % (d, n), 'wb').write(out)
    text = re.sub(rb'\r+\n', b'\n', bytes(out)).decode(src, 'replace')
    open('%s/expected%d' % (d, n), 'wb').write(text.encode(dst))
)";
    struct Case {
        const char* from;
        const char* to;
        const char* pythonFrom;
        const char* pythonTo;
        const char* stray;
    };
    std::vector<Case> cases = {
        {"UTF-8", "ISO-10646-UCS-2", "utf-8", "utf-16-le", "\xE4"},
    };
#ifdef VQ_NLSCONVERT_CCK
    cases.push_back({"GBK", "UTF-8", "gbk", "utf-8", "\xA1"});
    cases.push_back({"Big5", "UTF-8", "big5", "utf-8", "\xA1"});
    cases.push_back({"KS_C_5601-1987", "UTF-8", "euc_kr", "utf-8", "\xB0"});
    cases.push_back({"UTF-8", "GBK", "utf-8", "gbk", ""});
#endif
#ifdef VQ_NLSCONVERT_JPN
    cases.push_back({"EUC-JP", "UTF-8", "euc_jp", "utf-8", "\xA4"});
    cases.push_back({"Shift_JIS", "UTF-8", "shift_jis", "utf-8", "\x81"});
    cases.push_back({"UTF-8", "EUC-JP", "utf-8", "euc_jp", ""});
#endif
#ifdef VQ_NLSCONVERT_SB
    cases.push_back({"windows-1251", "UTF-8", "cp1251", "utf-8", ""});
    cases.push_back({"UTF-8", "windows-1251", "utf-8", "cp1251", ""});
#endif
    Scratch s;
    std::string command = VQ_PYTHON " -c " + vqtest::quote(kMake) + " " + vqtest::quote(s.path(""));
    for (const Case& c : cases) {
        command +=
            std::string(" ") + c.pythonFrom + " " + c.pythonTo + " " + vqtest::quote(c.stray);
    }
    ASSERT_EQ(vqtest::exitCode(command), 0) << command;
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        Outcome o = s.run({"-s", c.from, "-t", c.to, s.path("in" + std::to_string(n))});
        EXPECT_EQ(o.exitStatus, 0) << c.from << " to " << c.to << ": " << o.err;
        const std::string expected = readFile(s.path("expected" + std::to_string(n)));
        ASSERT_GT(expected.size(), 100000u);
        EXPECT_TRUE(o.out == expected) << c.from << " to " << c.to << ": " << o.out.size()
                                       << " bytes, Python " << expected.size();
    }
#ifdef VQ_NLSCONVERT_JPN
    // 0x8F before a line feed begins a three-byte character that the line end cuts: the error
    // comes on that line, after the lines before it, also deep in a file of short lines.
    std::string head;
    for (int i = 0; i < 3000; ++i) head += "line " + std::to_string(i) + "\n";
    writeFile(s.path("cut"), head + "de\x8F\nfg\n");
    Outcome o = s.run({"-s", "EUC-JP", "-t", "UTF-8", s.path("cut")});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, "ERROR: Converting input buffer, NLS_CONVERSION_SOURCE_EXHAUSTED  (-1304)\n");
    EXPECT_TRUE(o.out == head + "de") << o.out.size() << " bytes";
#endif
}

// UTF-7 runs that the line buffer cuts: lines of 4,990 to 5,010 characters with runs across every
// cut come out as Python writes them, and Python's form reads back to the text.
TEST(NlsconvertCli, LongUtf7LinesAgreeWithPythonBothWays) {
    Scratch s;
    std::string text;
    for (int n = 4990; n <= 5010; ++n) {
        for (int i = 0; i < n; ++i) {
            const int k = (i * 7 + n) % 23;
            text += k < 4 ? "\xC3\xA9" : k < 6 ? "\xE4\xB8\xAD" : k < 7 ? "+" : k < 8 ? "-" : "a";
        }
        text += '\n';
    }
    writeFile(s.path("text"), text);
    const std::string python = vqtest::capture(
        VQ_PYTHON
        " -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], encoding=\"utf-8\")"
        ".read().encode(\"utf-7\"))' " +
        vqtest::quote(s.path("text")));
    ASSERT_GT(python.size(), text.size());
    writeFile(s.path("python7"), python);

    Outcome o = s.run({"-s", "UTF-8", "-t", "UNICODE-1-1-UTF-7", s.path("text")});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_TRUE(o.out == python) << "encoded form differs from Python's";
    o = s.run({"-s", "UNICODE-1-1-UTF-7", "-t", "UTF-8", s.path("python7")});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_TRUE(o.out == text) << "decoded text differs";
    // A run still open when the input ends is closed then (by padding, as in one piece).
    o = s.run({"-s", "UTF-8", "-t", "UNICODE-1-1-UTF-7"}, "a\xC3\xA9");
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.out, "a+AOk");
}

// The output goes to a temporary file renamed over the output only after success: a full disk
// (a small file system, a file-size limit) or /dev/full fails with the message and exit 2, and an
// existing output file keeps its text; the input itself, or a link to it, converts in place.
TEST(NlsconvertCli, OutputIsReplacedOnlyWhenWholeAndNeverDestroysTheInput) {
    Scratch s;
    const std::string in = s.path("in.txt");
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "caf\xE9 au lait\n";  // 280,000 bytes
    writeFile(in, big);
    const std::string failed = "ERROR: Failed to write file \"";
    const std::string cmd = vqtest::quote(kProgram) + " -s latin1 -t UTF-8 -r " + vqtest::quote(in);

    // A 64 KB file system of its own, where the output does not fit.
    const std::string mnt = s.path("small");
    ASSERT_EQ(vqtest::exitCode("mkdir " + vqtest::quote(mnt)), 0);
    vqtest::CommandResult r = vqtest::runCommand(
        "unshare -rm sh -c " +
        vqtest::quote("mount -t tmpfs -o size=64k tmpfs " + vqtest::quote(mnt) + " && echo old > " +
                      vqtest::quote(mnt + "/out") + " && " + cmd + " -o " +
                      vqtest::quote(mnt + "/out") + " 2>&1; echo status=$?; cat " +
                      vqtest::quote(mnt + "/out") + "; ls -A " + vqtest::quote(mnt)));
    EXPECT_EQ(r.out, failed + mnt + "/out\"\nstatus=2\nold\nout\n");

    // A file-size limit stands for a full disk on any file system.
    const std::string out = s.path("out.txt");
    writeFile(out, "old text\n");
    r = vqtest::runCommand("sh -c " + vqtest::quote("trap '' XFSZ; ulimit -f 64; " + cmd + " -o " +
                                                    vqtest::quote(out) + " 2>&1"));
    EXPECT_EQ(r.out, failed + out + "\"\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(readFile(out), "old text\n");
    EXPECT_EQ(vqtest::capture("ls -A " + vqtest::quote(s.path(""))), "in.txt\nout.txt\nsmall\n");

    // /dev/full is written directly (it is no regular file) and fails with the same message.
    Outcome o = s.run({"-s", "latin1", "-t", "UTF-8", "-r", in, "-o", "/dev/full"});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, failed + "/dev/full\"\n");
    o = s.run({"-s", "latin1", "-t", "UTF-8", "-o", "/dev/full"}, big);
    EXPECT_EQ(o.exitStatus, 2);

    // In place, directly and through a link: the same text as glibc iconv gives, the link kept,
    // and the file's mode kept.
    const std::string expected =
        vqtest::capture("iconv -f ISO-8859-1 -t UTF-8 " + vqtest::quote(in));
    ASSERT_EQ(chmod(in.c_str(), 0640), 0);
    o = s.run({"-s", "latin1", "-t", "UTF-8", in, "-o", in, "-r"});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_TRUE(readFile(in) == expected);
    writeFile(in, big);
    ASSERT_EQ(symlink("in.txt", s.path("link").c_str()), 0);
    o = s.run({"-s", "latin1", "-t", "UTF-8", "link", "-o", "link", "-r"});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_TRUE(readFile(in) == expected);
    char target[64] = {};
    EXPECT_EQ(readlink(s.path("link").c_str(), target, sizeof target - 1), 6);
    struct stat st;
    ASSERT_EQ(stat(in.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A new file gets the mode a new file gets under the umask.
    o = s.run({"-s", "latin1", "-t", "UTF-8", "link", "-o", "new.txt"});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(stat(s.path("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

}  // namespace
