// The printer jobs against Ghostscript as the printer: every connection is interpreted by a
// Ghostscript of its own working in one scratch folder that plays the printer's disk.
#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "base/filename.h"
#include "printer/printer_jobs.h"
#include "printer/tcpip_printer.h"
#include "printer_test_support.h"
#include "stream/binary_to_ascii.h"
#include "stream/file_reader.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using tessmer::TCPIPPrinter;
using tessmer_test::FakePrinter;
using tessmer_test::PrinterSeams;
using tessmer_test::readAll;

const std::string kSans = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
const std::string kRksj = "/usr/share/poppler/cMap/Adobe-Japan1/RKSJ-H";

tessmer::file openFile(const std::string& path) {
    return tessmer::file(tessmer::filename(path.c_str()), tessmer::file::readonly);
}

// Collects what a job writes, for the reference rendering.
class TextSink : public tessmer::WODataStream {
  public:
    void write(unsigned char c) override { text += static_cast<char>(c); }
    void write(const unsigned char* p, unsigned n) override {
        text.append(reinterpret_cast<const char*>(p), n);
    }
    void reopen() override {}
    std::string text;
};

// Ends the job and reads everything Ghostscript printed for it, up to the end marker.
std::string finish(TCPIPPrinter& p) {
    p.writeeof();
    return readAll(p);
}

class FontsPrinterGhostscript : public ::testing::Test {
  protected:
    void SetUp() override {
        PrinterSeams::forgetProbe();
        // A reply that does not come fails the test within a minute.
        PrinterSeams::quickWaits(5000, 60000);
    }
    void TearDown() override { PrinterSeams::defaultWaits(); }

    FakePrinter gs_{"gs"};
};

TEST_F(FontsPrinterGhostscript, ProbeFindsAMarkerPrinterWhoseErrorsEndTheReply) {
    TCPIPPrinter p("127.0.0.1", gs_.port(), 1);
    EXPECT_FALSE(p.CtrlDSupported());
    const std::string job = "nosuchoperator\n";
    p.write(reinterpret_cast<const unsigned char*>(job.data()), static_cast<unsigned>(job.size()));
    std::string reply = readAll(p);
    EXPECT_NE(reply.find("Error: /undefined in nosuchoperator"), std::string::npos) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 7), "<-eof->");
}

TEST_F(FontsPrinterGhostscript, PropertyQueryAnswersWithGhostscriptsVersion) {
    std::string version = vqtest::captureLine("gs -q -dNODISPLAY -c 'version print quit'");
    ASSERT_FALSE(version.empty());
    TCPIPPrinter p("127.0.0.1", gs_.port(), 1);
    std::string reply = tessmer::GetProperties(&p, nullptr).c_str();
    EXPECT_EQ(reply.substr(0, version.size() + 3), "(" + version + ")\n") << reply;
    EXPECT_EQ(reply.substr(reply.size() - 3), "###");
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
}

TEST_F(FontsPrinterGhostscript, FontListAndSamplePagesPrintWithoutErrors) {
    TCPIPPrinter p(false, "127.0.0.1", gs_.port(), 1);
    tessmer::PrintFontList(&p, "loopback", 612, 792, nullptr);
    std::string reply = finish(p);
    EXPECT_EQ(reply, "<-eof->");
    p.reopen();
    tessmer::PrintFontSampleSB(&p, "NimbusMonoPS-Regular", true, 612, 792, nullptr);
    reply = finish(p);
    EXPECT_EQ(reply, "<-eof->");
    p.terminate();
    ASSERT_TRUE(gs_.waitEnded(2));
    EXPECT_TRUE(vqtest::fileExists(gs_.file("conn-1-2.pgm")));  // the list takes pages
    EXPECT_TRUE(vqtest::fileExists(gs_.file("conn-2-1.pgm")));
    EXPECT_FALSE(vqtest::fileExists(gs_.file("conn-2-2.pgm")));
}

// A copy of a font under a name the printer has no font of, downloaded as PFB: the printer lists
// it, and its sample page comes out as Ghostscript draws the page with the font from its file.
TEST_F(FontsPrinterGhostscript, DownloadedFontIsListedAndDrawnLikeTheFontFromItsFile) {
    vqtest::TempDir dir("fonts_gs_font");
    ASSERT_EQ(vqtest::exitCode("t1disasm " + kSans + " " + dir / "sans.txt"), 0);
    ASSERT_EQ(vqtest::exitCode("sed 's/NimbusSans-Regular/VqTestSans/g' " + dir / "sans.txt" +
                               " > " + dir / "renamed.txt"),
              0);
    ASSERT_EQ(vqtest::exitCode("t1asm -b " + dir / "renamed.txt" + " " + dir / "renamed.pfb"), 0);
    std::string before =
        vqtest::capture("gs -q -dNODISPLAY -c '/VqTestSans /Font resourcestatus = quit'");
    ASSERT_EQ(before, "false\n");

    TCPIPPrinter p(false, "127.0.0.1", gs_.port(), 1);
    {
        tessmer::FileReader font{tessmer::filename((dir / "renamed.pfb").c_str())};
        tessmer::RAMDownloadT1(&p, &font, "0", nullptr);
    }
    std::string reply = tessmer::GetProperties(&p, nullptr).c_str();
    EXPECT_NE(reply.find("[(VqTestSans)(1)("), std::string::npos) << reply;
    tessmer::PrintFontSampleSB(&p, "VqTestSans", false, 612, 792, nullptr);
    EXPECT_EQ(finish(p), "<-eof->");
    p.terminate();
    ASSERT_TRUE(gs_.waitEnded(1));

    TextSink page;
    tessmer::PrintFontSampleSB(&page, "VqTestSans", false, 612, 792, nullptr);
    vqtest::writeFile(dir / "page.ps", page.text);
    ASSERT_EQ(vqtest::exitCode("t1ascii " + dir / "renamed.pfb" + " " + dir / "renamed.pfa"), 0);
    ASSERT_EQ(
        vqtest::exitCode("gs -q -dNOSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 "
                         "-sOutputFile=" +
                         dir / "reference.pgm" + " " + dir / "renamed.pfa " + dir / "page.ps"),
        0);
    std::string printed = vqtest::readFile(gs_.file("conn-1-1.pgm"));
    ASSERT_FALSE(printed.empty());
    EXPECT_TRUE(printed == vqtest::readFile(dir / "reference.pgm"));
}

TEST_F(FontsPrinterGhostscript, ResourcesArriveByteForByteOnThePrintersDisk) {
    vqtest::TempDir dir("fonts_gs_resources");
    std::string cid = tessmer_test::cidFontFixture("Loopback-CID", 6000);
    vqtest::writeFile(dir / "cid", cid);
    TCPIPPrinter p(false, "127.0.0.1", gs_.port(), 1);
    tessmer::file cmap = openFile(kRksj);
    tessmer::DownloadCMap(&p, cmap, "0", nullptr);
    tessmer::file cidfont = openFile(dir / "cid");
    tessmer::DownloadCID(&p, cidfont, "0", false, "", nullptr, false);
    EXPECT_EQ(finish(p), "<-eof->");
    p.terminate();
    ASSERT_TRUE(gs_.waitEnded(1));
    EXPECT_TRUE(vqtest::readFile(gs_.disk("Resource/CMap/RKSJ-H")) == vqtest::readFile(kRksj));
    EXPECT_TRUE(vqtest::readFile(gs_.disk("Resource/CIDFont/Loopback-CID")) == cid);
}

TEST_F(FontsPrinterGhostscript, DiskDownloadWritesTheFontTextAndTheConnectionWorksAgain) {
    TCPIPPrinter p(false, "127.0.0.1", gs_.port(), 1);
    tessmer::file font = openFile(kSans);
    tessmer::DiskDownloadT1(&p, font, "0", nullptr);
    ASSERT_TRUE(gs_.waitEnded(1));
    tessmer::FileReader source{tessmer::filename(kSans.c_str())};
    tessmer::BinaryToAscii text(&source);
    EXPECT_TRUE(vqtest::readFile(gs_.disk("fonts/NimbusSans-Regular")) == readAll(text));

    std::string reply = tessmer::GetProperties(&p, nullptr).c_str();
    EXPECT_EQ(reply.substr(reply.size() - 3), "###");
    EXPECT_NE(reply.find("[(NimbusSans-Regular)(1)("), std::string::npos) << reply;
}

TEST_F(FontsPrinterGhostscript, ResetEndsTheInterpreter) {
    TCPIPPrinter p(false, "127.0.0.1", gs_.port(), 1);
    tessmer::Reset(&p, "0", nullptr);
    // The job ends without a line end; what follows is never run, and the interpreter's output
    // ends without the end marker.
    const std::string after = "\n(still running) print flush\n";
    p.write(reinterpret_cast<const unsigned char*>(after.data()),
            static_cast<unsigned>(after.size()));
    EXPECT_EQ(readAll(p), "");
    p.terminate();
    ASSERT_TRUE(gs_.waitEnded(1));
    EXPECT_EQ(vqtest::readFile(gs_.file("conn-1.exit")), "0\n");
}

// What a user tries first: a program that connects to a printer by name and port and prints the
// property reply.
TEST_F(FontsPrinterGhostscript, PropertyProgramPrintsTheReply) {
    int status = -1;
    std::string out = vqtest::capture(
        std::string(VQ_PROGRAM_FONTS_PRINTER_PROPS) + " 127.0.0.1 " + std::to_string(gs_.port()),
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.substr(0, 1), "(");
    EXPECT_EQ(out.substr(out.size() - 4), "###\n") << out;

    out =
        vqtest::capture(std::string(VQ_PROGRAM_FONTS_PRINTER_PROPS) + " 127.0.0.1 1 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "printer error 3: could not connect to the printer\n");
}

}  // namespace
