// The loopback printer launcher, the connection seams and the child-process runner.
#include "printer_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "vqtest/child.h"
#include "vqtest/files.h"

namespace tessmer_test {
namespace {

// Starts the recording printer as a child process and gives tests access to what it wrote. Both
// sides meet in a folder: conn-1.bin, conn-2.bin and so on hold the bytes of the connections, and
// a .done file marks the end of each. Waits are shortened through the library's timing settings,
// with pauses recorded instead of slept. The recorded pauses sit behind a mutex; progress values
// go to a plain shared list.
constexpr auto kEndWait = std::chrono::seconds(60);

std::mutex pauseLock;
std::vector<unsigned> recordedPauses;

// Takes the place of the delay and returns at once, keeping the seconds for pauses() to report.
void recordPause(unsigned seconds) {
    std::lock_guard<std::mutex> lock(pauseLock);
    recordedPauses.push_back(seconds);
}

std::vector<std::string> printerCommand(const std::string& mode,
                                        const std::vector<std::string>& options,
                                        const std::string& record, const std::string& host) {
    std::vector<std::string> args = {
        VQ_PYTHON, VQ_SOURCE_DIR "/fonts/tests/fixture/fake_printer.py", mode, record, "--host",
        host};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

}  // namespace

// dir_ has to be initialised before process_, because the child's command line contains its path.
FakePrinter::FakePrinter(const std::string& mode, const std::vector<std::string>& options,
                         const std::string& host)
    : dir_("fake_printer"),
      host_(host),
      process_(printerCommand(mode, options, dir_.path(), host)) {
    if (dir_.path().empty() || !process_.started()) {
        ADD_FAILURE() << "no record folder for the fake printer, or it could not be started";
        throw std::runtime_error("fake printer");
    }
    std::string line = process_.readLine();
    // The child's first line is its port. No line gives -1 and text that is not a number gives 0,
    // so one comparison catches both.
    port_ = line.empty() ? -1 : std::atoi(line.c_str());
    if (port_ <= 0) {
        // The destructor does not run when a constructor throws, so the child is stopped here
        // first.
        stop();
        ADD_FAILURE() << "the fake printer (" << mode << ") did not start";
        throw std::runtime_error("fake printer");
    }
}

void FakePrinter::stop() {
    process_.stop();
}

std::string FakePrinter::disk(const std::string& relative) const {
    return dir_.file("disk/" + relative);
}

int FakePrinter::connections() const {
    int n = 0;
    while (vqtest::fileExists(dir_.file("conn-" + std::to_string(n + 1) + ".bin"))) ++n;
    return n;
}

// Looks for the .done file every 10 milliseconds and gives up with false after 60 seconds.
bool FakePrinter::waitEnded(int n) const {
    auto deadline = std::chrono::steady_clock::now() + kEndWait;
    std::string done = dir_.file("conn-" + std::to_string(n) + ".done");
    while (!vqtest::fileExists(done)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A timeout is recorded as a test failure but does not end the call, which still returns what the
// file holds.
std::string FakePrinter::connection(int n) const {
    EXPECT_TRUE(waitEnded(n)) << "connection " << n << " did not end";
    return vqtest::readFile(dir_.file("conn-" + std::to_string(n) + ".bin"));
}

void PrinterSeams::forgetProbe() {
    std::lock_guard<std::mutex> lock(CtrlDMutex);
    NameCached = "";
    CtrlDCached = false;
}

void PrinterSeams::quickWaits(int probeWaitMs, int idleWaitMs) {
    timing().probeWaitMs = probeWaitMs;
    timing().idleWaitMs = idleWaitMs;
    timing().delay = recordPause;
    std::lock_guard<std::mutex> lock(pauseLock);
    recordedPauses.clear();
}

void PrinterSeams::defaultWaits() {
    timing() = Timing{};
}

std::vector<unsigned> PrinterSeams::pauses() {
    std::lock_guard<std::mutex> lock(pauseLock);
    return recordedPauses;
}

// The result travels through the child's standard output, and changes the step makes to static
// state stay in the child. A nonzero status replaces the output with a fixed text.
std::string inChild(const std::function<std::string()>& step) {
    vqtest::ChildResult r = vqtest::runInChild([&step] {
        std::string result;
        try {
            result = step();
        } catch (...) {
            result = "unexpected exception";
        }
        std::fwrite(result.data(), 1, result.size(), stdout);
    });
    return r.status == 0 ? r.out : "child failed";
}

std::vector<int>& progressSeen() {
    static std::vector<int> seen;
    return seen;
}

void progress(int percent) {
    progressSeen().push_back(percent);
}

std::string cidFontFixture(const std::string& name, size_t binaryBytes) {
    std::string head =
        "%!PS-Adobe-3.0 Resource-CIDFont\n"
        "%%DocumentNeededResources: ProcSet (CIDInit)\n"
        "%%BeginResource: CIDFont (" +
        name +
        ")\n"
        "%%Title: (" +
        name +
        " Adobe Japan1 2)\n"
        "%%EndComments\n"
        "/CIDInit /ProcSet findresource begin\n"
        "20 dict begin\n"
        "/CIDFontName /" +
        name +
        " def\n"
        "/CIDFontType 0 def\n"
        "/CIDSystemInfo 3 dict dup begin\n"
        "  /Registry (Adobe) def\n"
        "  /Ordering (Japan1) def\n"
        "  /Supplement 2 def\n"
        "end def\n"
        "/FontInfo 1 dict dup begin /Notice (A font for tests \\(only\\)) def end readonly def\n"
        "%%BeginData: " +
        std::to_string(binaryBytes + 30) +
        " Binary Bytes\n"
        "(Binary) " +
        std::to_string(binaryBytes) + " StartData ";
    std::string data;
    // As 7 is odd, each full run of 256 bytes holds every byte value once, zero and line breaks
    // included. The term i / 256 shifts each run by one: byte 0 is 0, byte 256 is 1.
    for (size_t i = 0; i < binaryBytes; ++i) data += static_cast<char>((i * 7 + i / 256) & 0xFF);
    return head + data + "\n%%EndData\n%%EndResource\n%%EOF\n";
}

std::string readAll(tessmer::RODataStream& s) {
    std::string out;
    // c is an int so that byte 255 stays apart from the end mark -1.
    for (int c; (c = s.read()) != -1;) out += static_cast<char>(c);
    return out;
}

}  // namespace tessmer_test
