// nlsconvert run as a program: usage and exit statuses, messages, files, the data directory, and
// the line loop (long lines, line ends, wide and stateful targets) checked on its exact output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/program.h"
#include "vqtest/temp_dir.h"

namespace {

const std::string kProgram = NLSCONVERT_PATH;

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
    std::string Path(const std::string& name) const { return dir_ / name; }

    // Runs nlsconvert with `args`, `input` on standard input, and optionally a data directory in
    // the environment.
    Outcome Run(const std::vector<std::string>& args, const std::string& input = "",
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

std::string UsageText() {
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

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const std::string kListHead = "Available Supported Encodings:\n";
const std::string kListTail = "ISO-10646-UCS-2\n";

TEST(NlsconvertCli, NoArgumentsPrintsUsageAndListAndExitsOne) {
    Scratch s;
    Outcome o = s.Run({});
    EXPECT_EQ(o.exitStatus, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(StartsWith(o.err, UsageText() + kListHead)) << o.err;
    EXPECT_TRUE(EndsWith(o.err, "\n" + kListTail)) << o.err;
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
        Outcome o = s.Run({option});
        EXPECT_EQ(o.exitStatus, 0) << option;
        EXPECT_TRUE(StartsWith(o.err, kListHead)) << o.err;
        EXPECT_TRUE(EndsWith(o.err, "\n" + kListTail)) << o.err;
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
        {"trailing backslash ends the run",
         {"-s", "ESCAPED_UNICODE", "-t", "latin1"},
         "abc\\\nxyz\n",
         2,
         "abc",
         cut2},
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
        {"target missing", {"-s", "latin1"}, "a\n", 2, "", UsageText()},
        {"value option last ends the scan", {"-t", "UTF-8", "-s"}, "a\n", 2, "", UsageText()},
        {"empty value counts as absent", {"-s", "", "-t", "UTF-8"}, "a\n", 2, "", UsageText()},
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
        Outcome o = s.Run(c.args, c.input);
        EXPECT_EQ(o.exitStatus, c.exitStatus) << c.what << "\n" << o.err;
        EXPECT_EQ(o.out, c.out) << c.what;
        if (StartsWith(c.err, "Usage: ")) {
            EXPECT_TRUE(StartsWith(o.err, c.err + kListHead)) << c.what << "\n" << o.err;
        } else {
            EXPECT_EQ(o.err, c.err) << c.what;
        }
    }
}

TEST(NlsconvertCli, VerboseMessagesFrameTheConversion) {
    Scratch s;
    Outcome o = s.Run({"-v", "-s", "latin1", "-t", "UTF-8"}, "a\n");
    EXPECT_EQ(o.exitStatus, 0);
    EXPECT_EQ(o.out, "a\n");
    const std::string head =
        "Initializing the encoding conversion library\n"
        "Creating Encoding converter for ISO_8859-1:1987 to UTF-8\n" +
        kListHead;
    const std::string tail = kListTail +
                             "Deleting Encoding converter for ISO_8859-1:1987 to UTF-8\n"
                             "Terminating the encoding conversion library\n";
    EXPECT_TRUE(StartsWith(o.err, head)) << o.err;
    EXPECT_TRUE(EndsWith(o.err, tail)) << o.err;
}

TEST(NlsconvertCli, FilesExistingOutputAndReplace) {
    Scratch s;
    const std::string in = s.Path("in.txt");
    const std::string out = s.Path("out.txt");
    writeFile(in, "caf\xE9\n");
    writeFile(out, "keep me");
    const std::string exists = "File \"" + out + "\" exists, use -r to replace it\n";

    // Refused without -r, from a named file and from standard input alike.
    Outcome o = s.Run({"-s", "latin1", "-t", "UTF-8", in, "-o", out});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, exists);
    o = s.Run({"-s", "latin1", "-t", "UTF-8", "-o", out}, "stdin\n");
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, exists);
    EXPECT_EQ(readFile(out), "keep me");

    o = s.Run({"-s", "latin1", "-t", "UTF-8", "-r", in, "-o", out});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(readFile(out), "caf\xC3\xA9\n");

    // Several input names: the last one counts.
    o = s.Run({"-s", "latin1", "-t", "UTF-8", s.Path("missing"), in});
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.out, "caf\xC3\xA9\n");
}

TEST(NlsconvertCli, FileFailuresAreReportedAndExitTwo) {
    Scratch s;
    const std::string in = s.Path("in.txt");
    writeFile(in, "a\n");
    const std::string missing = s.Path("missing.txt");
    const std::string out = s.Path("out.txt");

    Outcome o = s.Run({"-s", "latin1", "-t", "UTF-8", missing, "-o", out});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, "File to open\"" + missing + "\"\n");
    EXPECT_FALSE(vqtest::fileExists(out)) << "nothing is created when the input cannot be read";

    const std::string noDir = s.Path("no/such/dir/out.txt");
    o = s.Run({"-s", "latin1", "-t", "UTF-8", in, "-o", noDir});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, "ERROR: Failed to create file \"" + noDir + "\"\n");

    // A directory opens but cannot be read: a read error is not the end of the input.
    o = s.Run({"-s", "latin1", "-t", "UTF-8", s.Path("")});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, "ERROR: Failed to read the input\n");

    // A full device is a failure too, not a silent loss of the text.
    o = s.Run({"-s", "latin1", "-t", "UTF-8", "-r", in, "-o", "/dev/full"});
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err, "ERROR: Failed to write file \"/dev/full\"\n");
}

// Aliases of the data directory's "conv31/aliasreg.txt" are known only when the directory is
// given, by -d or by the environment (aliasreg.txt is read only after an encreg.txt).
TEST(NlsconvertCli, DataDirectoryFromOptionOrEnvironment) {
    Scratch s;
    ASSERT_EQ(vqtest::exitCode("mkdir -p " + vqtest::quote(s.Path("data/conv31"))), 0);
    writeFile(s.Path("data/conv31/encreg.txt"), "/ nothing beyond the built-in pairs\n");
    writeFile(s.Path("data/conv31/aliasreg.txt"), "our-latin ISO_8859-1:1987\n");
    const std::vector<std::string> args = {"-s", "our-latin", "-t", "ESCAPED_UNICODE"};

    Outcome o = s.Run(args, "\xE9\n");
    EXPECT_EQ(o.exitStatus, 2);
    EXPECT_EQ(o.err,
              "ERROR: Creating Encoding Converter our-latin to ESCAPED_UNICODE, "
              "NLS_ENCODING_NOT_FOUND  (-1301)\n");

    std::vector<std::string> withD = args;
    withD.insert(withD.end(), {"-d", s.Path("data")});
    o = s.Run(withD, "\xE9\n");
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.out, "\\u00E9\n");

    o = s.Run(args, "\xE9\n", s.Path("data").c_str());
    EXPECT_EQ(o.exitStatus, 0) << o.err;
    EXPECT_EQ(o.out, "\\u00E9\n");
}

#ifdef VQ_NLSCONVERT_JPN
// The example that the README shows: the committed Shift_JIS sample, converted to UTF-8.
TEST(NlsconvertCli, ShiftJisExampleConvertsToUtf8) {
    Scratch s;
    const std::string sample =
        std::string(VQ_SOURCE_DIR) + "/conversion/nlsconvert/examples/japanese.sjis";
    Outcome o = s.Run({"-s", "Shift_JIS", "-t", "UTF-8", sample});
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
    Outcome o = s.Run({"-s", "UTF-8", "-t", "UTF-8"}, longLine);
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
        o = s.Run({"-s", "latin1", "-t", "UTF-8"}, cases[i].input);
        EXPECT_EQ(o.exitStatus, 0) << i << ": " << o.err;
        EXPECT_TRUE(o.out == cases[i].out) << "case " << i << ": " << o.out.size() << " bytes";
    }
}

}  // namespace
