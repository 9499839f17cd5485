// The printer jobs against the recording printer: the texts sent byte for byte, the replies read,
// the progress reported, the CMaps a printer lacks, and names from outside that must stay names.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filename.h"
#include "printer/printer_jobs.h"
#include "printer_test_support.h"
#include "stream/file_reader.h"
#include "stream/memory_reader.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

using tessmer::TCPIPPrinter;
using tessmer_test::FakePrinter;
using tessmer_test::JobRecorder;
using tessmer_test::PrinterSeams;
using tessmer_test::progress;
using tessmer_test::progressSeen;

// Runs the library's printer jobs against a recording printer and compares the bytes that arrive
// with text spelled out here or with the result of an independent tool: Python decodes ASCII85,
// t1ascii turns a PFB into text, and Ghostscript splits a job into tokens. JobRecorder hands a
// TCPIPPrinter to a lambda and returns what the job sent, while the tests with a FakePrinter read
// a numbered connection after it has ended. Progress values collect in one shared list, so it is
// cleared between measured jobs. The CMap tests read real files below these two folders, which
// must be installed.
const char* const kCMapRoot = "/usr/share/poppler/cMap";
const std::string kJapan1 = std::string(kCMapRoot) + "/Adobe-Japan1";

tessmer::file openFile(const std::string& path) {
    return tessmer::file(tessmer::filename(path.c_str()), tessmer::file::readonly);
}

// Expected opening of a job that writes an ASCII85 text to a printer file. readstring yields true
// for each full buffer of 1024 bytes and false for the short last one, which is written only if it
// is not empty before the file is closed.
std::string decodefile(const std::string& path) {
    return "/fd (" + path +
           ") (w) file def\n/buff 1024 string def\n/inf currentfile /ASCII85Decode filter def\n"
           "{inf buff readstring\n{fd exch writestring}\n"
           "{dup length 0 gt {fd exch writestring} {pop} ifelse\nfd closefile exit\n} ifelse\n"
           "} bind loop\n";
}

// Here the font follows unencoded and is read straight from currentfile, so nothing in the data
// marks its end. The loop stops when the connection's input ends, which is why the disk download
// test also expects a reopened connection.
std::string font2disk(const std::string& name) {
    return "/fd (fonts/" + name +
           ") (w) file def\n/buff 128 string def\n{ currentfile buff readstring\n"
           "{ fd exch writestring}\n{dup length 0 gt {fd exch writestring} {pop} ifelse\n"
           "fd closefile exit\n} ifelse\n} bind loop\n";
}

// What Python's ASCII85 decoder makes of the encoded text (its trailer dropped).
std::string pythonA85Decode(const std::string& text, const vqtest::TempDir& dir) {
    // a85decode rejects the character ~ unless told to expect Adobe framing, so the text is cut at
    // its last "~>". Line breaks may stay, as the decoder skips white space.
    std::string body = text.substr(0, text.rfind("~>"));
    // The text goes through a file because ASCII85 uses quotes, dollar signs and backslashes that
    // a shell command line would change.
    vqtest::writeFile(dir / "a85.txt", body);
    return vqtest::capture(
        VQ_PYTHON
        " -c \"import base64,sys; sys.stdout.buffer.write(base64.a85decode(open(sys.argv[1],"
        "'rb').read()))\" " +
        dir / "a85.txt");
}

class FontsPrinterJobs : public ::testing::Test {
  protected:
    // The list is static and outlives a test, so values from an earlier test in the same process
    // would otherwise be compared too.
    void SetUp() override { progressSeen().clear(); }
};

TEST_F(FontsPrinterJobs, TemplatesAreSentByteForByte) {
    JobRecorder jobs;
    struct Case {
        const char* job;
        std::function<void(TCPIPPrinter&)> send;
        std::string text;
    } cases[] = {
        {"Reset", [](TCPIPPrinter& p) { tessmer::Reset(&p, "0", progress); },
         "languagelevel 2 lt {serverdict begin 0 exitserver} {true 0 startjob pop} ifelse "
         "systemdict /quit get exec"},
        {"InitializeDisk", [](TCPIPPrinter& p) { tessmer::InitializeDisk(&p, "(pw)", progress); },
         "true (pw) startjob pop statusdict begin 0 1 initializedisk end"},
        {"UndefineFont",
         [](TCPIPPrinter& p) { tessmer::UndefineFont(&p, "Ryumin-Light", "0", progress); },
         "true 0 startjob pop /Ryumin-Light undefinefont\n"},
        {"UndefineResource",
         [](TCPIPPrinter& p) { tessmer::UndefineResource(&p, "RKSJ-H", "0", "CMap", progress); },
         "true 0 startjob pop /RKSJ-H /CMap undefineresource\n"},
        {"DeleteFile", [](TCPIPPrinter& p) { tessmer::DeleteFile(&p, "fonts/Courier", progress); },
         "{(fonts/Courier) deletefile} stopped pop\n"},
        {"DiskDelete", [](TCPIPPrinter& p) { tessmer::DiskDelete(&p, "Courier", progress); },
         "{(fonts/Courier) deletefile} stopped pop\n"},
        {"CIDDelete", [](TCPIPPrinter& p) { tessmer::CIDDelete(&p, "Ryumin", progress); },
         "{(Resource/CIDFont/Ryumin) deletefile} stopped pop\n"},
        {"CMapDelete", [](TCPIPPrinter& p) { tessmer::CMapDelete(&p, "RKSJ-H", progress); },
         "{(Resource/CMap/RKSJ-H) deletefile} stopped pop\n"},
        {"PrintFontList",
         [](TCPIPPrinter& p) { tessmer::PrintFontList(&p, "lp1", 612, 792, progress); },
         "/=scratch 1024 string def\n"
         "/height 792 def /width 612 def /lm 20 def /tm 25 def /bm 15 def\n"
         "/fontheight 16 def /linespacing 20 def\n"
         "/ystart height tm sub def /y ystart def /needsp 0 def /pageno 1 def\n"
         "/header {/Helvetica findfont 10 scalefont setfont\n"
         "lm y moveto (Font Samples for ) show\n"
         "/Helvetica-BoldItalic findfont 10 scalefont setfont (lp1 ) show\n"
         "/Helvetica findfont 10 scalefont setfont\n"
         "(\\(page ) show pageno =string cvs show (\\)) show /y y 3 sub def\n"
         "lm y moveto width lm dup add sub y lineto stroke\n"
         "/y y 25 sub def} def\n"
         "/nextline {y linespacing sub dup bm le\n"
         "{showpage pop /y ystart def /needsp 0 def /pageno pageno 1 add def header}\n"
         "{/y exch def /needsp 1 def} ifelse} def\n"
         "/printfont {findfont dup /FontName get exch fontheight scalefont setfont\n"
         "=scratch cvs lm y moveto show nextline} def\n"
         "header (*) {printfont} =string /Font resourceforall needsp 1 eq {showpage} if\n"},
        {"RAMDownloadT1",
         [](TCPIPPrinter& p) {
             // The reader takes a pointer to bytes that are not const, hence a local string
             // instead of a literal. It lives until the job has returned.
             std::string font = "%!FontType1-1.0: Tiny\n/FontName /Tiny def\n";
             tessmer::MemoryReader text(reinterpret_cast<unsigned char*>(&font[0]),
                                        static_cast<unsigned>(font.size()));
             tessmer::RAMDownloadT1(&p, &text, "0", progress);
         },
         "true 0 startjob pop %!FontType1-1.0: Tiny\n/FontName /Tiny def\n"},
    };
    // One recorder serves all the jobs, so a mismatch names its job through the message. Each job
    // must report exactly 0 and 100, which needs the list emptied on every round.
    for (const Case& c : cases) {
        progressSeen().clear();
        EXPECT_EQ(jobs.record(c.send), c.text) << c.job;
        EXPECT_EQ(progressSeen(), (std::vector<int>{0, 100})) << c.job;
    }
}

TEST_F(FontsPrinterJobs, PropertyQueryIsSentWholeAndItsReplyReadUpToTheHashes) {
    // The \\n pairs are a backslash and an n on the command line; the expected reply has real line
    // breaks in their place. The text after ### must not show up in the result.
    FakePrinter printer("ctrl-d", {"--props", "(3010)\\n(Fake)\\n(3)\\n###never read"});
    {
        // p goes out of scope before the recording is read below, because connection(1) waits for
        // the connection to end.
        TCPIPPrinter p(true, "127.0.0.1", printer.port(), 1);
        EXPECT_STREQ(tessmer::GetProperties(&p, progress).c_str(), "(3010)\n(Fake)\n(3)\n###");
    }
    EXPECT_EQ(progressSeen(), (std::vector<int>{0, 10, 100}));
    // A connection starts with the three bytes "%!" and a line break, sent before the job itself,
    // and substr(3) drops them.
    std::string program = printer.connection(1).substr(3);
    // Size, first line, line count and last 21 characters pin the long program without repeating
    // it here.
    EXPECT_EQ(program.size(), 2359u);
    EXPECT_EQ(program.substr(0, program.find('\n') + 1), "%!PS-Adobe-3.0 printer properties\n");
    EXPECT_EQ(std::count(program.begin(), program.end(), '\n'), 26);
    EXPECT_EQ(program.substr(program.size() - 21), "ea (###) print flush\n");
}

TEST_F(FontsPrinterJobs, ReplyEndsAfterThreeHashesInARowOrAtItsEnd) {
    // The hashes must be adjacent: in "ab##c###tail" the c restarts the count, and reading stops
    // at the third hash of the later run. "####" gives "###", as the fourth hash is left unread.
    struct Case {
        std::string sent;
        std::string reply;
    } cases[] = {
        {"ab##c###tail", "ab##c###"}, {"##x###", "##x###"},   {"####", "###"},
        {"no hashes", "no hashes"},   {"ends ##", "ends ##"}, {"", ""},
    };
    for (const Case& c : cases) {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        // The writing end stays open during the read, so no end of file arrives. Byte 4 marks the
        // end of replies without three hashes in a row, such as "ends ##".
        std::string bytes = c.sent + '\x04';
        ASSERT_EQ(write(sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        tessmer_test::PairPrinter p(true, sv[0]);
        EXPECT_STREQ(tessmer::ReadUpToThreeHashes(&p).c_str(), c.reply.c_str()) << c.sent;
        // Only the test's own end is closed here; the other one was handed to p.
        close(sv[1]);
    }
}

TEST_F(FontsPrinterJobs, SamplePageGeometryOnALetterPage) {
    JobRecorder jobs;
    std::string page = jobs.record([](TCPIPPrinter& p) {
        tessmer::PrintFontSampleSB(&p, "Courier", false, 612, 792, progress);
    });
    EXPECT_EQ(page.substr(0, page.find('\n')), "%%Creator: Vandrel Corvalen");
    std::vector<std::string> lines;
    // Each line is stored without its line break. A last piece with no line break would not be
    // stored, so the count below also shows that showpage ends its line.
    for (size_t at = 0, end; (end = page.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(page.substr(at, end - at));
    // The page has 18 lines of setup, 7 of title and 14 rows for the codes 32 to 255, 16 to a row.
    // A row is a font line, 16 labels of two lines, another font line and 16 glyphs of two lines,
    // so 66 lines; with showpage that makes 950. The assertion stops the test before the fixed
    // indexes below could run past the end.
    ASSERT_EQ(lines.size(), 18u + 7 + 14 * (1 + 32 + 1 + 32) + 1);
    EXPECT_EQ(lines[17], "106 45 {dup mul exch dup mul add 1.0 exch sub} setscreen");
    std::vector<std::string> title(lines.begin() + 18, lines.begin() + 25);
    EXPECT_EQ(title, (std::vector<std::string>{
                         ".88 20 772 562 40 graybox", "40 743 moveto",
                         "/Helvetica-BoldOblique findfont 22 scalefont setfont", "(Courier) show",
                         "450 734 moveto", "/Helvetica findfont 6 scalefont setfont",
                         "(Created with Vandrel Corvalen 2.1.372) show"}));
    // The first row: labels at y 652, then the glyphs 10 points higher.
    EXPECT_EQ(lines[25], "/Courier findfont 6 scalefont setfont");
    EXPECT_EQ(lines[26] + " " + lines[27], "30 652 moveto (32) show");
    // Columns are 35 points apart: the sixteenth label stands at 30 + 15 * 35 = 555 and belongs to
    // code 32 + 15 = 47.
    EXPECT_EQ(lines[56] + " " + lines[57], "555 652 moveto (47) show");
    EXPECT_EQ(lines[58], "/Courier findfont 28 scalefont setfont");
    EXPECT_EQ(lines[59] + " " + lines[60], "20 662 moveto <20> show");
    // The last row at y 28 and 38.
    size_t last = 25 + 13 * 66;
    // Rows are 48 points apart, so the fourteenth lies at 652 - 13 * 48 = 28. Its first code is 32
    // + 13 * 16 = 240, and its last glyph is code 255, written FF.
    EXPECT_EQ(lines[last + 1] + " " + lines[last + 2], "30 28 moveto (240) show");
    EXPECT_EQ(lines[last + 64] + " " + lines[last + 65], "545 38 moveto <FF> show");
    EXPECT_EQ(lines.back(), "showpage");

    // With the flag set the labels are hexadecimal, so code 32 is labelled 20 while its position
    // stays the same. This run also passes no progress function.
    std::string hex = jobs.record([](TCPIPPrinter& p) {
        tessmer::PrintFontSampleSB(&p, "Courier", true, 612, 792, nullptr);
    });
    EXPECT_NE(hex.find("30 652 moveto\n(20) show\n"), std::string::npos);
    EXPECT_NE(hex.find("(FF) show\n"), std::string::npos);
}

TEST_F(FontsPrinterJobs, CIDFontIsSentAsASCII85WithProgressInSteps) {
    vqtest::TempDir dir("fonts_cid");
    std::string font = tessmer_test::cidFontFixture("Test-CID", 5000);
    vqtest::writeFile(dir / "Test-CID", font);
    JobRecorder jobs;
    tessmer::file f = openFile(dir / "Test-CID");
    std::string sent = jobs.record(
        [&](TCPIPPrinter& p) { tessmer::DownloadCID(&p, f, "0", false, "", progress, false); });
    // The value 20 comes before any font data, as the broken file below shows by stopping there.
    // The font then takes the remaining 80 in ten steps of 8, from 28 to 100, and a closing 100
    // follows the last step.
    EXPECT_EQ(progressSeen(),
              (std::vector<int>{0, 20, 28, 36, 44, 52, 60, 68, 76, 84, 92, 100, 100}));
    std::string head = decodefile("Resource/CIDFont/Test-CID");
    // An assertion is needed here: if the text were shorter than the head, the substr below would
    // throw.
    ASSERT_EQ(sent.substr(0, head.size()), head);
    std::string text = sent.substr(head.size());
    EXPECT_EQ(text.substr(text.size() - 3), "~>\n");
    // Decoding must give back the whole file, including its 5000 binary bytes, and not just the
    // PostScript text around them.
    EXPECT_EQ(pythonA85Decode(text, dir), font);

    // A file without the CIDFont keys sends nothing after the CMaps.
    vqtest::writeFile(dir / "broken", "%!PS-Adobe-3.0 Resource-CIDFont\n/Registry (Adobe) def\n");
    tessmer::file broken = openFile(dir / "broken");
    progressSeen().clear();
    vqtest::OutputCapture out;
    EXPECT_EQ(jobs.record([&](TCPIPPrinter& p) {
        tessmer::DownloadCID(&p, broken, "0", false, "", progress, true);
    }),
              "");
    // Output is handed back before the text is compared, so that the test's own messages are not
    // captured.
    out.restore();
    EXPECT_EQ(out.text(), "Corruprted CID font.\n");
    EXPECT_EQ(progressSeen(), (std::vector<int>{0, 20}));
}

TEST_F(FontsPrinterJobs, CIDFontVerboseLinesNameTheFilesAndTheSystemInfo) {
    vqtest::TempDir dir("fonts_cid_verbose");
    // The file is called V while the font inside is Verbose-CID. The expected line therefore shows
    // that the name on the printer comes from the font's own keys and not from the file name.
    vqtest::writeFile(dir / "V", tessmer_test::cidFontFixture("Verbose-CID", 100));
    tessmer::file f = openFile(dir / "V");
    JobRecorder jobs;
    vqtest::OutputCapture out;
    jobs.record(
        [&](TCPIPPrinter& p) { tessmer::DownloadCID(&p, f, "0", false, "", nullptr, true); });
    out.restore();
    EXPECT_EQ(out.text(), "Sending: '" + dir / "V" + "' as 'Resource/CIDFont/Verbose-CID'.\n" +
                              "\tRegistry: 'Adobe'\n\tOrdering: 'Japan1'\n\tSupplement: '2'\n");
}

TEST_F(FontsPrinterJobs, CMapIsSentUnderItsOwnName) {
    vqtest::TempDir dir("fonts_cmap");
    JobRecorder jobs;
    tessmer::file f = openFile(kJapan1 + "/RKSJ-H");
    std::string sent =
        jobs.record([&](TCPIPPrinter& p) { tessmer::DownloadCMap(&p, f, "0", progress); });
    EXPECT_EQ(progressSeen(), (std::vector<int>{0, 100}));
    std::string head = decodefile("Resource/CMap/RKSJ-H");
    ASSERT_EQ(sent.substr(0, head.size()), head);
    EXPECT_EQ(pythonA85Decode(sent.substr(head.size()), dir),
              vqtest::readFile(kJapan1 + "/RKSJ-H"));

    // The file has the three system info keys but no CMap name, so there is no path to write to
    // and the job must send nothing.
    vqtest::writeFile(dir / "nameless",
                      "/Registry (A) def\n/Ordering (B) def\n/Supplement 0 def\n");
    tessmer::file nameless = openFile(dir / "nameless");
    EXPECT_EQ(
        jobs.record([&](TCPIPPrinter& p) { tessmer::DownloadCMap(&p, nameless, "0", nullptr); }),
        "");
}

// The names of the CMaps a recorded connection asked the printer to write.
std::set<std::string> cmapsSent(const std::string& job) {
    // A set ignores order and repeats, so callers compare which CMaps were sent and not how often.
    std::set<std::string> names;
    // This is the start of the opening line that decodefile() builds; the name runs from there to
    // the next closing parenthesis.
    const std::string open = "/fd (Resource/CMap/";
    for (size_t at = job.find(open); at != std::string::npos; at = job.find(open, at + 1)) {
        size_t start = at + open.size();
        names.insert(job.substr(start, job.find(')', start) - start));
    }
    return names;
}

TEST_F(FontsPrinterJobs, SendAllCMapsSendsExactlyWhatThePrinterLacks) {
    // The CMaps of the path: Adobe-Japan1's, and the few that the root holds beside its folders.
    std::set<std::string> available;
    // The folders are not searched below their first level, and a name found in both counts once.
    for (const std::string& folder : {kJapan1, std::string(kCMapRoot)})
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.is_regular_file()) available.insert(e.path().filename().string());
    // Guards against an empty or tiny installation, with which the comparisons below would prove
    // little.
    ASSERT_GT(available.size(), 20u);
    // The printer has every third of them.
    std::string listed;
    std::set<std::string> missing;
    int i = 0;
    for (const std::string& name : available) {
        // Sorted names 0, 3, 6 and so on are reported as present; 1, 2, 4, 5 and so on must be
        // sent.
        if (i++ % 3 == 0)
            listed += "(" + name + ")";
        else
            missing.insert(name);
    }
    const std::string listcmaps =
        "(*) {(\\() print print (\\)) print} =string /CMap resourceforall (###) print flush\n";
    // Folders are separated by colons. The last one does not exist and must not keep the others
    // from being searched.
    std::string path = kJapan1 + ":" + kCMapRoot + ":/no/such/folder";
    {
        FakePrinter printer("ctrl-d", {"--cmaps", listed + "###"});
        TCPIPPrinter p(true, "127.0.0.1", printer.port(), 1);
        tessmer::SendAllCMaps(&p, "0", path.c_str(), false);
        // p is still in scope, so the connection is ended explicitly before connection(1) waits
        // for it.
        p.terminate();
        std::string job = printer.connection(1).substr(3);
        EXPECT_EQ(job.substr(0, listcmaps.size()), listcmaps);
        EXPECT_EQ(cmapsSent(job), missing);
    }
    {
        std::string all;
        for (const std::string& name : available) all += "(" + name + ")";
        FakePrinter printer("ctrl-d", {"--cmaps", all + "###"});
        TCPIPPrinter p(true, "127.0.0.1", printer.port(), 1);
        tessmer::SendAllCMaps(&p, "0", path.c_str(), false);
        p.terminate();
        // When the printer already has every CMap, the job is the query and nothing after it.
        EXPECT_EQ(printer.connection(1).substr(3), listcmaps);
    }
}

TEST_F(FontsPrinterJobs, SendAllCMapsSkipsHiddenEntriesAndFoldersAndSaysWhatItSends) {
    vqtest::TempDir dir("fonts_cmaps");
    std::string rksj = vqtest::readFile(kJapan1 + "/RKSJ-H");
    vqtest::writeFile(dir / ".hidden", rksj);
    // The copy has another file name but the same content, so it must be sent as RKSJ-H. The
    // hidden file holds the same bytes: if it were not skipped, the name would appear twice in the
    // printed line.
    vqtest::writeFile(dir / "copy", rksj);
    std::filesystem::create_directory(dir / "sub");
    // Text without a CMap name must be neither sent nor listed.
    vqtest::writeFile(dir / "notacmap", "just text\n");
    FakePrinter printer("ctrl-d", {"--cmaps", "(UniJIS-UCS2-H)###"});
    TCPIPPrinter p(true, "127.0.0.1", printer.port(), 1);
    vqtest::OutputCapture out;
    tessmer::SendAllCMaps(&p, "0", dir.path().c_str(), true);
    out.restore();
    EXPECT_EQ(out.text(), "Downloading CMap files:RKSJ-H \n");
    p.terminate();
    EXPECT_EQ(cmapsSent(printer.connection(1)), std::set<std::string>{"RKSJ-H"});
}

TEST_F(FontsPrinterJobs, DiskDownloadFindsTheFontNameAndReopens) {
    vqtest::TempDir dir("fonts_disk");
    JobRecorder jobs;
    // The name may follow several blanks, a tab or a byte above 127, and may lack its slash. It
    // ends at the next slash, so "/Up/../../x" is stored as fonts/Up. A missing key, or a key at
    // the very end of the file, leaves no name.
    struct Case {
        std::string font;
        std::string name;  // empty: nothing is sent
    } cases[] = {
        {"%!FontType1\n/FontName /Plain def\n", "Plain"},
        {"%!FontType1\n/FontName  /TwoBlanks def\n", "TwoBlanks"},
        {"%!FontType1\n/FontName NoSlash def\n", "NoSlash"},
        {"%!FontType1\n/FontName /Up/../../x def\n", "Up"},
        {"%!FontType1\n/FontName\t\x81/HighByte def\n", "HighByte"},
        {"%!FontType1\n/FamilyName (none) def\n", ""},
        {"%!FontType1\n/FontName", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        vqtest::writeFile(dir / "font", c.font);
        tessmer::file f = openFile(dir / "font");
        progressSeen().clear();
        std::string sent =
            jobs.record([&](TCPIPPrinter& p) { tessmer::DiskDownloadT1(&p, f, "0", progress); });
        // With no name the job opens no second connection, so this case must leave before
        // jobs.skip(1), or the later cases would read the wrong recording.
        if (c.name.empty()) {
            EXPECT_EQ(sent, "");
            continue;
        }
        EXPECT_EQ(sent, "true 0 startjob pop " + font2disk(c.name) + c.font);
        EXPECT_EQ(progressSeen(), (std::vector<int>{0, 100}));
        // The job reopened its connection; the new one carries nothing yet.
        jobs.skip(1);
        EXPECT_EQ(jobs.printer().connection(jobs.used()), "%!\n");
    }

    // A PFB: the name is searched after the first segment header, the font is sent as text.
    std::string pfb = vqtest::readFile("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb");
    vqtest::writeFile(dir / "font.pfb", pfb);
    tessmer::file f = openFile(dir / "font.pfb");
    std::string sent =
        jobs.record([&](TCPIPPrinter& p) { tessmer::DiskDownloadT1(&p, f, "0", nullptr); });
    std::string text =
        vqtest::capture("t1ascii -l 64 /usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb");
    // Both texts are folded to upper case, because the two programs may write the hexadecimal part
    // with different letter case.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return std::toupper(c); });
    std::string expected = "true 0 startjob pop " + font2disk("NimbusSans-Regular");
    ASSERT_EQ(sent.substr(0, expected.size()), expected);
    std::string body = sent.substr(expected.size());
    std::transform(body.begin(), body.end(), body.begin(), [](char c) { return std::toupper(c); });
    EXPECT_EQ(body, text);
}

// Names and paths from outside are put into the job so that the printer reads them as one string
// or one name: Ghostscript's own token reader shows what the printer would read.
TEST_F(FontsPrinterJobs, NamesFromOutsideStayOneStringOrName) {
    vqtest::TempDir dir("fonts_quote");
    JobRecorder jobs;
    const std::string evil = "Evil) show (x";
    // Four jobs share one connection, so their texts arrive one after the other and are read as a
    // single stream of tokens.
    std::string sent = jobs.record([&](TCPIPPrinter& p) {
        tessmer::UndefineFont(&p, evil.c_str(), "0", nullptr);
        tessmer::UndefineResource(&p, "A B", "0", "CMap", nullptr);
        tessmer::DeleteFile(&p, "a)b\\c(d\n", nullptr);
        tessmer::PrintFontList(&p, "lp) (x", 612, 792, nullptr);
    });
    vqtest::writeFile(dir / "job.ps", sent);
    // token reads one object without running it, and == prints it in source form, so a name that
    // broke out of its string would show as extra lines. -dNOSAFER lets the program open the job
    // file by its path.
    std::string tokens = vqtest::capture("gs -q -dNODISPLAY -dNOSAFER -c \"(" + dir / "job.ps" +
                                         ") (r) file {dup token not {exit} if ==} loop quit\"");
    // A name that cannot be written after a slash is sent as a string and turned into a name by
    // cvn, while CMap keeps its plain form. The line break in the file name comes back as \n
    // inside the string.
    const std::string expected =
        "true\n0\nstartjob\npop\n(Evil\\) show \\(x)\ncvn\nundefinefont\n"
        "true\n0\nstartjob\npop\n(A B)\ncvn\n/CMap\nundefineresource\n"
        "{(a\\)b\\\\c\\(d\\n) deletefile}\nstopped\npop\n";
    EXPECT_EQ(tokens.substr(0, expected.size()), expected);
    EXPECT_NE(tokens.find("(lp\\) \\(x ) show"), std::string::npos) << tokens;

    // Sample page: the name shown and the name of the font set are the whole name.
    std::string page = jobs.record([&](TCPIPPrinter& p) {
        tessmer::PrintFontSampleSB(&p, "My Font (x)", false, 612, 792, nullptr);
    });
    EXPECT_NE(page.find("(My Font \\(x\\)) show\n"), std::string::npos);
    EXPECT_NE(page.find("(My Font \\(x\\)) cvn findfont 28 scalefont setfont\n"),
              std::string::npos);
}

}  // namespace
