// Fuzz target: a hostile X server and hostile shared files. The input gives the payloads of the
// replies to requests 18, 11, 17, 21 and 25 (through the real libX11 and the in-process scripted
// server, framing kept valid) and the bytes of a window page, cursor page and colormap file, which
// then go through the grab, every inquiry, the update and the ungrab. Built with -DDGA_FUZZ_SEEDS
// it is instead a program that writes seed inputs from the page writer's valid files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dga_pages.h"
#include "fake_x_server.h"
#include "glanthe.h"
#include "vq_winlock.h"

namespace {

// Sections of an input, each a 16-bit little-endian length and its bytes.
enum Section {
    kReply18,
    kReply11,
    kReply17,
    kReply21,
    kReply25,
    kWindow,
    kCursor,
    kColormap,
    kCount
};
}  // namespace

#ifndef DGA_FUZZ_SEEDS

namespace {

const int kMinor[] = {18, 11, 17, 21, 25};

std::vector<std::string> split(const uint8_t* data, size_t size) {
    std::vector<std::string> out(kCount);
    size_t at = 0;
    for (int i = 0; i < kCount && at + 2 <= size; i++) {
        size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
        at += 2;
        if (n > size - at) n = size - at;
        out[i].assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    return out;
}

dgatest::FakeXServer* g_server;
// The stand-in device: a sparse file (any 32-bit lock offset lies inside), unlinked at once and
// named through /proc/self/fd, so nothing is left in /tmp however the run ends.
int g_device_fd = -1;
std::string g_device_path;
constexpr uint64_t kDeviceLength = (1ull << 32) + 3 * 8192;
volatile uint8_t g_sink;

int io_error(Display*) {
    std::abort();
}

// Reads the first and last byte of an extent the library handed out.
void touch(const void* p, size_t n) {
    if (!p || n == 0) return;
    g_sink = static_cast<const volatile uint8_t*>(p)[0];
    g_sink = static_cast<const volatile uint8_t*>(p)[n - 1];
}

void on_cursor(void*, DgaWindow, int, int, const DgaCursorImage* image) {
    touch(image->data, 1);
}

// A path the library may open in place of whatever the input named: the stand-in device.
void sanitize_slot(dgatest::ServerFile& f, size_t off, size_t len, size_t size) {
    if (off + len > size) return;
    if (f.get8(off) == 0) return;
    const std::string& p = g_device_path;
    f.set_bytes(off, p + std::string(len - p.size(), '\0'));
}

void run_replies(const std::vector<std::string>& s) {
    for (int i = 0; i < 5; i++)
        if (!s[i].empty()) g_server->script(kMinor[i], dgatest::Answer::raw_reply(s[i]));
    Display* d = XOpenDisplay(g_server->name().c_str());
    if (!d) std::abort();
    Window root = DefaultRootWindow(d);
    XDgaGrabWindow(d, root);
    char path[DGA_RETAINED_PATH_SIZE];
    std::memset(path, 0x5a, sizeof path);
    if (XDgaGetRetainedPath(d, root, path) && !std::memchr(path, 0, sizeof path)) std::abort();
    XDgaGrabDrawable(d, root);
    DgaXineramaInfo info;
    XDgaGetXineramaInfo(d, 5, &info);
    int major, minor;
    XDgaQueryVersion(d, &major, &minor);
    XSync(d, False);  // the I/O error handler aborts when the connection fell out of step
    g_server->clear_scripts();
    XCloseDisplay(d);
    g_server->clear_log();
}

void run_window(const std::string& page, const std::string& cursor) {
    uint32_t token = dgatest::unique_token();
    uint32_t cursor_id = dgatest::unique_token();
    char name[32];
    std::snprintf(name, sizeof name, "/tmp/wg%08x", token);
    dgatest::ServerFile wf(name, page.size());
    wf.set_bytes(0, page);
    // The cursor page is always this run's own file, never one the input names.
    if (page.size() >= 148) wf.set32(144, cursor_id);
    std::snprintf(name, sizeof name, "/tmp/curg%08x", cursor_id);
    dgatest::ServerFile cf(name, cursor.size());
    cf.set_bytes(0, cursor);

    DgaWindow w = dga_win_grab(g_device_fd, static_cast<int>(token));
    if (!w) return;
    const char* fb = dga_win_fbname(w);
    if (!std::memchr(fb, 0, 33)) std::abort();
    dga_record_lock(w);
    void* clip = dga_win_clipinfo(w);
    touch(clip, dga_win_singlerect(w) ? 8 : 1);
    touch(dga_win_dbinfop(w), 8);
    touch(dga_win_widinfop(w), 1);
    touch(dga_win_bboxinfop(w), 16);
    int x, y, width, height;
    dga_win_bbox(w, &x, &y, &width, &height);
    g_sink = static_cast<uint8_t>(dga_win_empty(w) + dga_win_depth(w) + dga_win_borderwidth(w) +
                                  dga_win_obscured(w) + dgai_win_visibility(w) +
                                  dga_win_cursactive(w) + dga_win_clipchg(w) + dga_win_curschg(w) +
                                  dga_win_rtnchg(w) + dga_win_devfd(w));
    dga_win_cursupdate(w, on_cursor, nullptr);
    dga_record_unlock(w);
    // A second record of the token, and the update again after the server moved the counters.
    DgaWindow again = dga_win_grab(g_device_fd, static_cast<int>(token));
    if (page.size() >= 412) {
        wf.set32(120, wf.get32(120) + 1);
        wf.set32(408, wf.get32(408) + 1);
    }
    if (again) {
        dga_record_lock(again);
        touch(dga_win_clipinfo(again), 1);
        dga_record_unlock(again);
        dga_win_ungrab(again, 0);
    }
    dga_win_ungrab(w, 0);
}

void run_colormap(const std::string& content) {
    uint32_t token = dgatest::unique_token();
    char name[32];
    std::snprintf(name, sizeof name, "/tmp/cm%08x", token);
    dgatest::ServerFile f(name, content.size());
    f.set_bytes(0, content);
    sanitize_slot(f, 96, 40, content.size());
    sanitize_slot(f, 148, 84, content.size());
    sanitize_slot(f, 232, 88, content.size());
    DgaColormap cm = dga_cm_grab(g_device_fd, static_cast<int>(token));
    if (!cm) return;
    uint32_t n = f.get32(320);
    unsigned char r[8], g[8], b[8];
    std::memset(r, 0x11, sizeof r);
    for (int first : {0, static_cast<int>(n) - 3, static_cast<int>(n / 2), -1}) {
        dga_cm_get(cm, first, 8, r, g, b);
        dga_cm_put(cm, first, 8, r, g, b);
    }
    touch(dga_cm_devinfo(cm), 1);
    dga_cm_ungrab(cm, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_server = new dgatest::FakeXServer();
    if (!g_server->ok()) std::abort();
    {
        dgatest::DeviceFile device(0, "vqfz");
        g_device_fd = open(device.path().c_str(), O_RDWR | O_CLOEXEC);
    }
    if (g_device_fd < 0 || ftruncate(g_device_fd, kDeviceLength) != 0) std::abort();
    g_device_path = "/proc/self/fd/" + std::to_string(g_device_fd);
    const char* paths[] = {g_device_path.c_str()};
    vq_winlock_set_paths(paths, 1);
    XSetIOErrorHandler(io_error);
    dga_init_version(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> s = split(data, size);
    run_replies(s);
    run_window(s[kWindow], s[kCursor]);
    run_colormap(s[kColormap]);
    // Give back what the lock words wrote into the sparse device.
    if (ftruncate(g_device_fd, 0) != 0 || ftruncate(g_device_fd, kDeviceLength) != 0) std::abort();
    return 0;
}

#else  // DGA_FUZZ_SEEDS

namespace {

std::string join(const std::vector<std::string>& sections) {
    std::string out;
    for (const std::string& s : sections) {
        out += static_cast<char>(s.size() & 0xff);
        out += static_cast<char>(s.size() >> 8);
        out += s;
    }
    return out;
}

std::string file_bytes(const dgatest::ServerFile& f) {
    return f.bytes(0, static_cast<size_t>(f.size()));
}

std::string payload(size_t length, std::vector<std::pair<size_t, uint32_t> > words) {
    std::string p(length, '\0');
    for (auto& w : words) std::memcpy(&p[w.first - 8], &w.second, 4);  // offsets in the reply
    return p;
}

}  // namespace

// seeds DIR: writes the seed inputs into DIR.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string dir = argv[1];
    std::vector<std::vector<std::string> > seeds;

    dgatest::WindowSpec ws;
    ws.device = "/tmp/vqfz.seed";
    ws.cursor = true;
    ws.cursor_id = 1;
    dgatest::WindowPage page(dgatest::unique_token(), ws);
    dgatest::CursorPage cursor(dgatest::unique_token(), dgatest::CursorSpec{});
    dgatest::ColormapSpec cs;
    cs.hardware = true;
    dgatest::ColormapFile cm(dgatest::unique_token(), cs);
    std::vector<std::string> base(kCount);
    base[kReply18] = payload(24, {{8, 3}});
    base[kReply11] = payload(24, {{8, 0x1234}});
    std::string retained = payload(200, {{8, 0}});
    std::memcpy(&retained[0], "/var/tmp", 8);
    base[kReply17] = retained;
    base[kReply21] = payload(24, {{8, 0x4321}, {12, 0}});
    base[kReply25] = payload(24 + 428, {{8, 1}, {12, 0x25}});
    base[kWindow] = file_bytes(page);
    base[kCursor] = file_bytes(cursor);
    base[kColormap] = file_bytes(cm);
    seeds.push_back(base);

    std::vector<std::string> overflow = base;  // the clip in the overflow area
    std::memcpy(&overflow[kWindow][0], "\x03\0\0\0", 4);
    std::memcpy(&overflow[kWindow][80], "\xe0\x2e\0\0", 4);
    seeds.push_back(overflow);
    std::vector<std::string> old = base;  // version 1 page, lock type 1, no replies
    std::memcpy(&old[kWindow][8], "\x01\0\0\0", 4);
    std::memcpy(&old[kWindow][396], "\x01\0\0\0", 4);
    for (int i = 0; i < 5; i++) old[i].clear();
    seeds.push_back(old);

    for (size_t i = 0; i < seeds.size(); i++) {
        std::string path = dir + "/seed" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::string bytes = join(seeds[i]);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}

#endif
