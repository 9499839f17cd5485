// libglanthe as a new user meets it: the C example client against the fake_x_server program and
// against Xvfb, and the shared library's exported names, version and dependencies by readelf.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dga_pages.h"
#include "vqtest/command.h"
#include "vqtest/peer_process.h"
#include "xvfb_env.h"

namespace {

// The fake_x_server program with its standard input held open (it ends when that closes) and its
// output read line by line.
class ServerProcess {
  public:
    ServerProcess(const std::string& scenario, const std::string& fb)
        : process_({VQ_PROGRAM_FAKE_X_SERVER, scenario, "--fb", fb}, true) {
        display_ = line();
    }
    const std::string& display() const { return display_; }
    // The next line of output, without its end; "" at the end or after 20 s of silence, so a
    // server that never prints what the test waits for fails the test instead of hanging it.
    std::string line() { return process_.readLine(20000); }
    // Closes the program's input and returns every line it printed since the last one read.
    std::vector<std::string> finish() {
        std::vector<std::string> lines;
        std::istringstream rest(process_.finish());
        for (std::string l; std::getline(rest, l);) lines.push_back(l);
        return lines;
    }

  private:
    vqtest::PeerProcess process_;
    std::string display_;
};

std::string demo(const std::string& display, int* status, const std::string& mode = "",
                 const std::string& winlock = "") {
    std::string env = "DISPLAY=" + vqtest::quote(display);
    if (!winlock.empty()) env += " VQ_WINLOCK_DEVICE=" + vqtest::quote(winlock);
    std::string args = mode.empty() ? "" : " " + mode;
    return vqtest::capture(env + " " + VQ_PROGRAM_GRAB_DEMO + args + " 2>&1", status);
}

// Whether the lines hold each of the wanted texts, in this order.
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& l : lines)
        if (at < wanted.size() && l.find(wanted[at]) != std::string::npos) at++;
    return at == wanted.size();
}

// The demo's box (8, 4, 16 x 2) in the frame buffer of 1024 pixels of 4 bytes a line, and nothing
// around it.
void expectBoxDrawn(const dgatest::ServerFile& fb) {
    for (int row = 3; row <= 6; row++) {
        for (int col = 7; col <= 24; col++) {
            bool inside = row >= 4 && row < 6 && col >= 8 && col < 24;
            EXPECT_EQ(fb.get32(static_cast<size_t>(row) * 4096 + static_cast<size_t>(col) * 4),
                      inside ? 0xffffffffu : 0u)
                << row << "," << col;
        }
    }
}

std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

TEST(DgaClient, DemoModesAgainstTheFakeServer) {
    dgatest::DeviceFile fb(65536, "vqfb");
    ASSERT_TRUE(fb.ok());
    ServerProcess server("demo", fb.path());
    ASSERT_FALSE(server.display().empty());
    std::string display = ":" + server.display();
    int status = -1;

    // Double buffering: the box is drawn into buffer 1, which is then displayed.
    std::string out = demo(display, &status, "double-buffer", fb.path());
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("writing buffer 1, displaying buffer 1"), std::string::npos) << out;
    // Retained contents, filled through the mapping; the server reads its own open file.
    out = demo(display, &status, "retained", fb.path());
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("retained 16x8, 64 bytes a line"), std::string::npos) << out;
    // A shared pixmap, filled; the lock device's stand-in is the frame-buffer file.
    out = demo(display, &status, "pixmap", fb.path());
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("pixmap 16x4, 64 bytes a line"), std::string::npos) << out;
    EXPECT_EQ(fb.get32(0xa000), 0u);  // the pixmap's lock word was given back

    std::vector<std::string> log = server.finish();
    // Buffers granted (6) and given back (7) with the page showing buffer 1 displayed; the
    // retained window granted (15), its folder asked for (17), given back (16) with every byte
    // the client wrote in the file; the pixmap grabbed (19) and given back (20) likewise.
    EXPECT_TRUE(
        inOrder(log, {"minor 6 length 3 args 0x00000100 0x00000002",
                      "minor 7 length 2 args 0x00000100", "buffers 2 read 0 write 1 display 1"}))
        << joined(log);
    EXPECT_TRUE(
        inOrder(log, {"minor 15 length 2 args 0x00000100", "minor 17 length 2",
                      "minor 16 length 2 args 0x00000100", "retained pixels 512 of 512 bytes 5a"}))
        << joined(log);
    EXPECT_TRUE(inOrder(log, {"minor 19 length 2", "minor 17 length 2", "minor 20 length 2",
                              "pixmap pixels 256 of 256 bytes a5"}))
        << joined(log);
}

TEST(DgaClient, DemoDrawableModeAgainstTheFakeServer) {
    dgatest::DeviceFile fb(65536, "vqfb");
    ASSERT_TRUE(fb.ok());
    ServerProcess server("demo", fb.path());
    ASSERT_FALSE(server.display().empty());
    int status = -1;
    std::string out = demo(":" + server.display(), &status, "drawable", fb.path());
    EXPECT_EQ(status, 0) << out;
    // The first lock ran the update, whose site notification reports the window's first visit.
    EXPECT_TRUE(inOrder(
        outputLines(out),
        {"site change of member -1, reason 1", "drawable type 0, box 8 4 16 2 on " + fb.path(),
         "drawable pixmap 16x4, 64 bytes a line", "files still mapped: 0"}))
        << out;
    expectBoxDrawn(fb);
    EXPECT_EQ(fb.get32(0x8000), 0u);  // the window's lock word was given back
    EXPECT_EQ(fb.get32(0xa000), 0u);  // and the pixmap's
    std::vector<std::string> log = server.finish();
    // The root window grabbed (21) and given back (22); then the pixmap, whose folder is asked
    // for (17), with every byte the client wrote in the file.
    EXPECT_TRUE(inOrder(log, {"minor 21 length 2 args 0x00000100", "grant drawable window token",
                              "minor 22 length 2 args 0x00000100", "drawable given back",
                              "minor 21 length 2", "minor 17 length 2", "minor 22 length 2",
                              "drawable pixmap pixels 256 of 256 bytes a5"}))
        << joined(log);
}

TEST(DgaClient, DemoAgainstTheFakeServer) {
    dgatest::DeviceFile fb(65536, "vqfb");
    ASSERT_TRUE(fb.ok());
    ServerProcess server("demo", fb.path());
    ASSERT_FALSE(server.display().empty());
    int status = -1;
    std::string out = demo(":" + server.display(), &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("extension version 3.0"), std::string::npos) << out;
    EXPECT_NE(out.find("box 8 4 16 2 on " + fb.path()), std::string::npos) << out;

    // The grants print their tokens; the colormap file is read before the server removes it.
    std::vector<std::string> early;
    uint32_t cm_token = 0;
    for (std::string l = server.line(); !l.empty(); l = server.line()) {
        early.push_back(l);
        if (std::sscanf(l.c_str(), "grant colormap token %u", &cm_token) == 1) break;
        cm_token = 0;
    }
    ASSERT_NE(cm_token, 0u);
    char path[32];
    std::snprintf(path, sizeof path, "/tmp/cm%08x", cm_token);
    std::ifstream cmfile(path, std::ios::binary);
    std::string cm((std::istreambuf_iterator<char>(cmfile)), std::istreambuf_iterator<char>());
    ASSERT_GE(cm.size(), 512u + 10 * 256);
    auto u16 = [&](size_t off) {
        return static_cast<uint16_t>(uint8_t(cm[off]) | uint8_t(cm[off + 1]) << 8);
    };
    auto u32 = [&](size_t off) { return uint32_t(u16(off)) | uint32_t(u16(off + 2)) << 16; };
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(u16(512 + 2 * i), i * 17 * 257) << i;         // red
        EXPECT_EQ(u16(512 + 512 + 2 * i), i * 17 * 257) << i;   // green
        EXPECT_EQ(u16(512 + 1024 + 2 * i), i * 17 * 257) << i;  // blue
        EXPECT_EQ(cm[512 + 1536 + i], 1) << i;                  // written
    }
    EXPECT_EQ(cm[512 + 1536 + 16], 0);
    EXPECT_EQ(u32(324), 0u);   // lowest index written
    EXPECT_EQ(u32(328), 16u);  // length of the written range
    EXPECT_EQ(u32(8), 41u);    // the change counter went up by one

    // The box's bytes in the frame buffer (1024 pixels of 4 bytes a line), and nothing around it.
    expectBoxDrawn(fb);
    EXPECT_EQ(fb.get32(0x8000), 0u);  // the lock word was given back

    std::vector<std::string> log = server.finish();
    log.insert(log.begin(), early.begin(), early.end());
    // Grab and ungrab of the root window (0x100) and the default colormap (0x20), in this order.
    const char* expected[] = {"minor 18 length 1", "minor 11 length 2 args 0x00000100",
                              "minor 13 length 2 args 0x00000020",
                              "minor 14 length 2 args 0x00000020",
                              "minor 12 length 2 args 0x00000100"};
    size_t at = 0;
    for (const std::string& l : log)
        if (at < 5 && l.find(std::string(expected[at])) != std::string::npos) at++;
    EXPECT_EQ(at, 5u) << "log:\n"
                      << [&] {
                             std::string all;
                             for (auto& l : log) all += l + "\n";
                             return all;
                         }();
}

TEST(DgaClient, DemoAgainstXvfb) {
    std::string display = dgatest::xvfbDisplay(GLANTHE_XVFB_ENV);
    ASSERT_FALSE(display.empty()) << "the Xvfb fixture did not start";
    for (const char* mode : {"", "double-buffer", "retained", "pixmap"}) {
        SCOPED_TRACE(mode);
        int status = -1;
        std::string out = demo(display, &status, mode);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out, display + ": the display has no direct graphics access\n");
    }
    // The drawable mode asks for the grab itself: it answers null, without an X error.
    int status = -1;
    std::string out = demo(display, &status, "drawable");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, display + ": the root window cannot be grabbed as a drawable\n");
}

std::set<std::string> scriptNames() {
    std::ifstream map(VQ_SOURCE_DIR "/graphics/src/glanthe.map");
    std::set<std::string> names;
    std::string word;
    bool global = false;
    while (map >> word) {
        if (word == "global:")
            global = true;
        else if (word == "local:")
            global = false;
        else if (global && word.back() == ';')
            names.insert(word.substr(0, word.size() - 1));
    }
    return names;
}

TEST(DgaClient, ExportsAreExactlyTheVersionScriptsNames) {
    std::set<std::string> names = scriptNames();
    ASSERT_GT(names.size(), 60u);
    int status = -1;
    std::istringstream syms(
        vqtest::capture(std::string("readelf --dyn-syms -W ") + VQ_PROGRAM_GLANTHE, &status));
    ASSERT_EQ(status, 0);
    std::set<std::string> defined;
    std::string line;
    while (std::getline(syms, line)) {
        std::istringstream f(line);
        std::vector<std::string> cols;
        for (std::string c; f >> c;) cols.push_back(c);
        if (cols.size() < 8 || cols[6] == "UND" || cols[0] == "Num:") continue;
        if (cols[7] == "KVTRprivate") continue;  // the version's own definition
        std::string name = cols[7];
        size_t at = name.find("@@KVTRprivate");
        EXPECT_NE(at, std::string::npos) << name;
        defined.insert(name.substr(0, at));
    }
    EXPECT_EQ(defined, names);

    std::string dynamic = vqtest::capture(std::string("readelf -d ") + VQ_PROGRAM_GLANTHE);
    EXPECT_NE(dynamic.find("Library soname: [libglanthe.so.1]"), std::string::npos);
    EXPECT_NE(dynamic.find("Shared library: [libX11.so.6]"), std::string::npos);
    EXPECT_EQ(dynamic.find("libstdc++"), std::string::npos);
    std::string versions = vqtest::capture(std::string("readelf -V ") + VQ_PROGRAM_GLANTHE);
    EXPECT_NE(versions.find("Name: KVTRprivate"), std::string::npos) << versions;
}

TEST(DgaClient, DemoReferencesAreVersioned) {
    std::string syms =
        vqtest::capture(std::string("readelf --dyn-syms -W ") + VQ_PROGRAM_GRAB_DEMO);
    EXPECT_NE(syms.find("dga_init_version@KVTRprivate"), std::string::npos) << syms;
    EXPECT_NE(syms.find("XDgaGrabWindow@KVTRprivate"), std::string::npos);
    std::string dynamic = vqtest::capture(std::string("readelf -d ") + VQ_PROGRAM_GRAB_DEMO);
    EXPECT_NE(dynamic.find("[libglanthe.so.1]"), std::string::npos);
    EXPECT_NE(dynamic.find("[libX11.so.6]"), std::string::npos);
}

}  // namespace
