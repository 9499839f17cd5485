// Fuzz target: a hostile X server and hostile shared files. The input gives the payloads of the
// replies to requests 18, 11, 17, 21 and 25 (through the real libX11 and the in-process scripted
// server, framing kept valid) and the bytes of a window page, cursor page, colormap file, retained
// file and shared-pixmap file, which then go through the grab, every inquiry, the update, double
// buffering (the page's buffer fields and rate) and the ungrab. The same page and shared-pixmap
// file, with an ancillary-buffer file, are then grabbed as a drawable of the type the input gives
// (window, pixmap or multibuffered window) and go through the drawable updates for the member
// indices the input gives, every dga_draw_* inquiry and the ancillary buffers. Built with
// -DDGA_FUZZ_SEEDS it is instead a program that writes seed inputs from the page writer's valid
// files.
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
#include "vq_fbcontrol.h"
#include "vq_winlock.h"
#include "vqtest/temp_dir.h"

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
    kRetained,
    kPixmap,
    kControl,   // retrace page offset (4 bytes) and milliseconds (1 byte)
    kDrawable,  // drawable type, then member indices (signed bytes)
    kBuffer,    // an ancillary-buffer file
    kCount
};

// The pixmap the shared-pixmap file must name.
constexpr uint32_t kFuzzPixmap = 0x700001;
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

// Keeps answers alive for the compiler. Hostile pages give any value, so they are summed unsigned.
template <typename... Values>
void sink(Values... values) {
    unsigned sum = 0;
    ((sum += static_cast<unsigned>(values)), ...);
    g_sink = static_cast<uint8_t>(sum);
}

int ioError(Display*) {
    std::abort();
}

// Reads the first and last byte of an extent the library handed out.
void touch(const void* p, size_t n) {
    if (!p || n == 0) return;
    g_sink = static_cast<const volatile uint8_t*>(p)[0];
    g_sink = static_cast<const volatile uint8_t*>(p)[n - 1];
}

// The device's retrace controls: the offset from the input, and a wait that counts a retrace in
// the device, failing after a few so that a huge interval ends.
int g_retrace_offset = 0;
int g_waits = 0;
int retraceDriver(int fd, unsigned long request, void* arg) {
    if (request == VQ_FB_RETRACE_OFFSET) {
        *static_cast<int*>(arg) = g_retrace_offset;
        return 0;
    }
    if (request == VQ_FB_RETRACE_WAIT && g_waits++ < 16 && g_retrace_offset >= 0) {
        uint32_t v = 0;
        if (pread(fd, &v, 4, g_retrace_offset) != 4) v = 0;
        v++;
        if (pwrite(fd, &v, 4, g_retrace_offset) != 4) return -1;
        return 0;
    }
    return -1;
}

int waitOnce(DgaWindow w) {
    return vq_fb_control(dga_win_devfd(w), VQ_FB_RETRACE_WAIT, nullptr) == 0 ? 0 : -1;
}

void runDoubleBuffer(DgaWindow w, const std::string& control) {
    uint8_t c[5] = {};
    std::memcpy(c, control.data(), control.size() < 5 ? control.size() : 5);
    std::memcpy(&g_retrace_offset, c, 4);
    g_waits = 0;
    dga_db_interval(w, c[4]);
    dga_db_grab(w, 2, waitOnce, nullptr);  // not an X window of this run: refused
    if (dga_db_access(w) == 0) {
        sink(dga_db_read_inquire(w), dga_db_write_inquire(w), dga_db_display_inquire(w));
        dga_db_interval(w, c[4]);
        dga_db_write(w, 1, nullptr, nullptr);
        dga_db_read(w, 0, nullptr, nullptr);
        dga_db_display(w, 1, nullptr, nullptr);
        dga_db_interval_check(w);
        dga_db_display_complete(w, 1);
        dga_db_display_done(w, 1, [](DgaWindow) { return 0; });
        dga_db_release(w);
    }
}

void onCursor(void*, DgaWindow, int, int, const DgaCursorImage* image) {
    touch(image->data, 1);
}

// A path the library may open in place of whatever the input named: the stand-in device, or the
// path given.
void sanitizeSlot(dgatest::ServerFile& f, size_t off, size_t len, size_t size,
                  const std::string& p = g_device_path) {
    if (off + len > size) return;
    if (f.get8(off) == 0) return;
    f.setBytes(off, p + std::string(len - p.size(), '\0'));
}

void runReplies(const std::vector<std::string>& s) {
    for (int i = 0; i < 5; i++)
        if (!s[i].empty()) g_server->script(kMinor[i], dgatest::Answer::rawReply(s[i]));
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
    g_server->clearScripts();
    XCloseDisplay(d);
    g_server->clearLog();
}

void runWindow(const std::string& page, const std::string& cursor, const std::string& control) {
    uint32_t token = dgatest::uniqueToken();
    uint32_t cursor_id = dgatest::uniqueToken();
    char name[32];
    std::snprintf(name, sizeof name, "/tmp/wg%08x", token);
    dgatest::ServerFile wf(name, page.size());
    wf.setBytes(0, page);
    // The cursor page is always this run's own file, never one the input names.
    if (page.size() >= 148) wf.set32(144, cursor_id);
    std::snprintf(name, sizeof name, "/tmp/curg%08x", cursor_id);
    dgatest::ServerFile cf(name, cursor.size());
    cf.setBytes(0, cursor);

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
    sink(dga_win_empty(w), dga_win_depth(w), dga_win_borderwidth(w), dga_win_obscured(w),
         dgai_win_visibility(w), dga_win_cursactive(w), dga_win_clipchg(w), dga_win_curschg(w),
         dga_win_rtnchg(w), dga_win_devfd(w));
    dga_win_cursupdate(w, onCursor, nullptr);
    dga_record_unlock(w);
    runDoubleBuffer(w, control);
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

void runColormap(const std::string& content) {
    uint32_t token = dgatest::uniqueToken();
    char name[32];
    std::snprintf(name, sizeof name, "/tmp/cm%08x", token);
    dgatest::ServerFile f(name, content.size());
    f.setBytes(0, content);
    sanitizeSlot(f, 96, 40, content.size());
    sanitizeSlot(f, 148, 84, content.size());
    sanitizeSlot(f, 232, 88, content.size());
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

// A folder for the retained and shared-pixmap files, removed at exit; each run's files go at once.
std::string g_dir;

void runShared(const std::string& retained, const std::string& pixmap) {
    if (retained.empty() && pixmap.empty()) return;
    dgatest::WindowSpec ws;
    ws.device = g_device_path;
    ws.lock_offset = 8192;
    uint32_t token = dgatest::uniqueToken();
    dgatest::WindowPage page(token, ws);
    g_server->script(18, dgatest::Answer::reply(0).with(8, 3));
    g_server->script(11, dgatest::Answer::reply(token));
    // The folder, for the map, the remap and the pixmap grab.
    for (int i = 0; i < 3; i++)
        g_server->script(17, dgatest::Answer::reply(1, 44).withText(8, g_dir));
    g_server->script(19, dgatest::Answer::reply(token));
    Display* d = XOpenDisplay(g_server->name().c_str());
    if (!d) std::abort();
    Window root = DefaultRootWindow(d);
    unsigned display = static_cast<unsigned>(g_server->display());

    // The retained file: content and length from the input.
    dgatest::ServerFile rf(dgatest::retainedFilePath(g_dir, display, static_cast<uint32_t>(root)),
                           retained.size());
    rf.setBytes(0, retained);
    DgaWindow w =
        XDgaGrabWindow(d, root) ? dga_win_grab(g_device_fd, static_cast<int>(token)) : nullptr;
    if (w && !retained.empty() && _dga_rtn_map(w) == -1) {
        touch(dga_rtn_pixels(w), rf.get32(40));
        touch(dga_rtn_devinfo(w), 1);
        char type;
        char* name = nullptr;
        dga_rtn_devtype(w, &type, &name);
        if (name && !std::memchr(name, 0, 53)) std::abort();
        short sw, sh;
        int line;
        dga_rtn_dimensions(w, &sw, &sh, &line);
        sink(dga_rtn_bitsperpixel(w), dga_rtn_cached(w), dga_win_rtnchg(w), dga_rtn_active(w));
        // The server asks for a remap (the name is gone, so the map fails) during the update.
        rf.set8(5, 1);
        page.add32(408, 1);
        dga_record_lock(w);
        dga_record_unlock(w);
        sink(dga_win_rtnchg(w), dga_rtn_active(w));
        _dga_rtn_unmap(w);
    }
    if (w) dga_win_ungrab(w, 0);

    // The shared-pixmap file: 4 MB holding the input, or, for an odd-sized input, only the input.
    dgatest::ServerFile pf(dgatest::pixmapFilePath(g_dir, display, token),
                           pixmap.size() % 2 ? pixmap.size() : 0x400000);
    pf.setBytes(0, pixmap);
    DgaPixmap p = XDgaGrabPixmap(d, kFuzzPixmap)
                      ? dga_pix_grab(static_cast<int>(token), kFuzzPixmap)
                      : nullptr;
    if (p) {
        touch(dga_pix_devinfo(p), 1);
        if (!std::memchr(dga_pix_devname(p), 0, 301)) std::abort();
        dga_record_lock(p);
        p->update(p, -1);
        dga_record_unlock(p);
        int x, y, pw, ph, reason;
        dgai_pix_bbox(p, &x, &y, &pw, &ph);
        // The clip names the pixmap's extent; the pixels are only as many as the line bytes say.
        touch(dgai_pix_clipinfo(p), 12);
        touch(dgai_pix_address(p),
              static_cast<size_t>(dgai_pix_linebytes(p)) * static_cast<size_t>(ph > 0 ? ph : 0));
        touch(dgai_pix_devinfo(p), 1);
        sink(dgai_pix_site(p), dgai_pix_empty(p), dgai_pix_clipchg(p), dgai_pix_sitechg(p, &reason),
             dgai_pix_devinfochg(p), dgai_pix_bitsperpixel(p), dga_pix_cachechg(p),
             dga_pix_cached(p), dga_pix_depth(p));
        dga_pix_ungrab(p);
    }
    g_server->script(20, dgatest::Answer::reply(1));
    XDgaUnGrabPixmap(d, kFuzzPixmap);
    XSync(d, False);
    g_server->clearScripts();
    XCloseDisplay(d);
    g_server->clearLog();
}

void onSite(DgaRecordHead*, int, void*, int) {}
void onSet(DgaRecordHead*, void*, int) {}
void onRender(DgaRecordHead*, int, void*) {}
void onOverlay(DgaRecordHead*, void*, int) {}

// Every drawable inquiry, reading what each hands out.
void inquire(DgaRecordHead* r) {
    int x, y, w, h, reason, kind;
    dga_draw_bbox(r, &x, &y, &w, &h);
    touch(dga_draw_clipinfo(r), r->kind == 0 && dga_draw_singlerect(r) ? 8 : 1);
    touch(dga_draw_devinfo(r), 1);
    touch(dga_draw_address(r),
          static_cast<size_t>(dga_draw_linebytes(r) > 0 ? dga_draw_linebytes(r) : 0) *
              static_cast<size_t>(h > 0 ? h : 0));
    const char* dev = dga_draw_devname(r);
    if (dev && !std::memchr(dev, 0, 301)) std::abort();
    touch(dga_draw_widinfop(r), 1);
    touch(dga_draw_db_dbinfop(r), 8);
    touch(dga_draw_rtnpixels(r), 1);
    sink(dga_draw_type(r), dga_draw_devfd(r), dga_draw_depth(r), dga_draw_devinfochg(r),
         dga_draw_sitechg(r, &reason), dga_draw_site(r), dga_draw_bitsperpixel(r),
         dga_draw_clipchg(r), dga_draw_visibility(r), dga_draw_empty(r), dga_draw_obscured(r),
         dga_draw_borderwidth(r), dga_draw_rtnchg(r), dga_draw_rtnactive(r), dga_draw_rtncached(r),
         dga_draw_mbchg(r, &kind), dga_draw_mbaccessmode(r), dga_draw_mbsitetypeconst(r),
         dga_draw_ovlstatechg(r), dga_draw_ovlstate(r), dga_draw_db_write_inquire(r),
         dga_draw_db_interval_check(r), dga_draw_bufferchg(r), dga_draw_swap_check(r));
    dga_draw_curshandle(r, onCursor, nullptr);
    sink(dga_draw_id(r), (dga_draw_display(r) != nullptr));
}

void runDrawable(const std::string& page_bytes, const std::string& pixmap,
                 const std::string& buffer, const std::string& control) {
    if (page_bytes.empty() || control.empty()) return;
    int type = static_cast<uint8_t>(control[0]) % 3;
    uint32_t token = dgatest::uniqueToken();
    uint32_t pix_token = dgatest::uniqueToken();
    unsigned display = static_cast<unsigned>(g_server->display());
    char name[32];
    std::snprintf(name, sizeof name, "/tmp/wg%08x", token);
    dgatest::ServerFile wf(name, page_bytes.size());
    wf.setBytes(0, page_bytes);
    size_t size = page_bytes.size();
    // Files the page names are this run's own: the device, no cursor, the buffers' pixmap file
    // and the ancillary-buffer file.
    sanitizeSlot(wf, 32, 32, size);
    if (size >= 152) wf.set32(148, 0);
    if (size >= 444) wf.set32(440, pix_token);
    std::string buffer_path = g_dir + "/abuf";
    dgatest::ServerFile bf(buffer_path, buffer.size());
    bf.setBytes(0, buffer);
    for (int k = 0; k < 5; k++)
        sanitizeSlot(wf, 616 + 256 * static_cast<size_t>(k), 256, size, buffer_path);
    dgatest::ServerFile pf(dgatest::pixmapFilePath(g_dir, display, pix_token),
                           pixmap.size() % 2 ? pixmap.size() : 0x400000);
    pf.setBytes(0, pixmap);

    g_server->script(18, dgatest::Answer::reply(0).with(8, 3));
    g_server->script(21, dgatest::Answer::reply(type == 1 ? pix_token : token)
                             .with(12, static_cast<uint32_t>(type)));
    for (int i = 0; i < 8; i++)
        g_server->script(17, dgatest::Answer::reply(1, 44).withText(8, g_dir));
    for (int i = 0; i < 8; i++) g_server->script(23, dgatest::Answer::reply(1));
    for (int i = 0; i < 8; i++) g_server->script(24, dgatest::Answer::reply(1));
    g_server->script(22, dgatest::Answer::reply(1));
    Display* d = XOpenDisplay(g_server->name().c_str());
    if (!d) std::abort();
    Drawable drawable = type == 1 ? kFuzzPixmap : DefaultRootWindow(d);
    DgaRecordHead* r = XDgaGrabDrawable(d, drawable);
    if (r) {
        dga_draw_sitesetnotify(r, onSite, nullptr);
        dga_draw_mbsetnotify(r, onSet, nullptr);
        dga_draw_mbsetrendbufnotify(r, onRender, nullptr);
        dga_draw_ovlstatesetnotify(r, onOverlay, nullptr);
        dga_record_lock(r);
        inquire(r);
        dga_record_unlock(r);
        // The member indices the input gives, each after the server moved the page's counters.
        for (size_t i = 1; i < control.size() && i < 8; i++) {
            if (r->kind == 0 && size >= 432) {
                wf.set32(408, wf.get32(408) + 1);
                wf.set32(424, wf.get32(424) + 1);
                if (i % 2) wf.set32(428, wf.get32(428) + 1);
                dgai_mbsmemb_update(r, static_cast<int8_t>(control[i]));
            } else {
                r->update(r, static_cast<int8_t>(control[i]));
            }
            inquire(r);
        }
        if (r->kind == 0) {
            dgai_mbsmemb_update(r, -1);
            for (int k = 0; k < 5; k++) {
                DgaBuffer b = dga_draw_grab_buffer(r, k, 1);
                int reason;
                if (b)
                    sink(dga_buffer_type(b), dga_buffer_site(b), dga_buffer_sitechg(b, &reason),
                         dga_buffer_linebytes(b), dga_buffer_bitsperpixel(b));
                if (b) touch(dga_buffer_address(b), 1);
            }
            DgaBuffer* list = nullptr;
            int n = dga_draw_get_buffers(r, &list);
            for (int i = 0; i < n; i++) g_sink = static_cast<uint8_t>(dga_buffer_type(list[i]));
            dga_draw_buffer_swap(r, nullptr);
            for (int k = 0; k < 5; k++) dga_draw_ungrab_buffer(r, k);
        }
        XDgaUnGrabDrawable(r);
    }
    XSync(d, False);
    g_server->clearScripts();
    XCloseDisplay(d);
    g_server->clearLog();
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
    XSetIOErrorHandler(ioError);
    g_dir = vqtest::processTempDir("vqfzdir");
    vq_fb_set_control_handler(retraceDriver);
    dga_init_version(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> s = split(data, size);
    runReplies(s);
    runWindow(s[kWindow], s[kCursor], s[kControl]);
    runColormap(s[kColormap]);
    runShared(s[kRetained], s[kPixmap]);
    runDrawable(s[kWindow], s[kPixmap], s[kBuffer], s[kDrawable]);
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

std::string fileBytes(const dgatest::ServerFile& f) {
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
    dgatest::WindowPage page(dgatest::uniqueToken(), ws);
    dgatest::CursorPage cursor(dgatest::uniqueToken(), dgatest::CursorSpec{});
    dgatest::ColormapSpec cs;
    cs.hardware = true;
    dgatest::ColormapFile cm(dgatest::uniqueToken(), cs);
    std::vector<std::string> base(kCount);
    base[kReply18] = payload(24, {{8, 3}});
    base[kReply11] = payload(24, {{8, 0x1234}});
    std::string retained = payload(200, {{8, 0}});
    std::memcpy(&retained[0], "/var/tmp", 8);
    base[kReply17] = retained;
    base[kReply21] = payload(24, {{8, 0x4321}, {12, 0}});
    base[kReply25] = payload(24 + 428, {{8, 1}, {12, 0x25}});
    base[kWindow] = fileBytes(page);
    base[kCursor] = fileBytes(cursor);
    base[kColormap] = fileBytes(cm);
    dgatest::RetainedFile rtn("/tmp/vqfz.seed.rtn." + std::to_string(getpid()),
                              dgatest::RetainedSpec{});
    base[kRetained] = fileBytes(rtn);
    dgatest::PixmapFile shpx("/tmp/vqfz.seed.shpx." + std::to_string(getpid()));
    dgatest::PixmapSpec ps;
    ps.id = kFuzzPixmap;
    ps.header = 0x1000;
    ps.lock_offset = 3 * 4096;
    shpx.add(ps);
    base[kPixmap] = shpx.bytes(0, 0x1000 + 400 + 64 * 4);
    base[kControl] = std::string("\x0c\x40\0\0\x64", 5);  // counter at 0x400c, 100 ms
    // Two buffers, write 1, and a rate of 66 Hz in the page.
    std::memcpy(&base[kWindow][184], "\x02\0\0\0\x01\0\0\0", 8);
    float rate = 66000;
    std::memcpy(&base[kWindow][416], &rate, 4);
    seeds.push_back(base);

    // A multibuffered window of two buffers (buffer 1 is the pixmap) and a buffer file of kind 0;
    // updates of the window and of each buffer.
    std::vector<std::string> multi = base;
    std::string& mp = multi[kWindow];
    auto put32 = [&](size_t off, uint32_t v) { std::memcpy(&mp[off], &v, 4); };
    mp[432] = 1;
    put32(436, 1);
    put32(444 + 4, kFuzzPixmap);
    std::memcpy(&mp[616 + 256], "/b", 2);
    put32(1964, 1024);
    dgatest::BufferFile buf("/tmp/vqfz.seed.buf." + std::to_string(getpid()),
                            dgatest::BufferSpec{});
    multi[kBuffer] = fileBytes(buf);
    multi[kDrawable] = std::string("\x02\xff\x00\x01\xff", 5);
    seeds.push_back(multi);
    std::vector<std::string> as_pixmap = base;  // a pixmap grabbed as a drawable
    as_pixmap[kDrawable] = std::string("\x01\xff", 2);
    seeds.push_back(as_pixmap);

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
