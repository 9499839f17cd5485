// Display records: which displays may use the extension and at which version, found on the first
// grab of a display and dropped by the close hook. The table is indexed by connection number.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "glanthe_int.h"

#ifndef VQ_DGA_OLD_SERVER_VENDOR
#define VQ_DGA_OLD_SERVER_VENDOR ""
#endif

namespace glanthe {
namespace {

struct Slot {
    Display* dpy;
    DisplayRecord* rec;
};

Slot* g_table = nullptr;
size_t g_size = 0;
size_t g_count = 0;
char* g_old_vendor = nullptr;  // null: the build's value

const char* dgai_old_vendor() {
    return g_old_vendor ? g_old_vendor : VQ_DGA_OLD_SERVER_VENDOR;
}

// Grows the table by doubling until it covers fd (the soft limit of open files can be a million
// in containers, which would allocate megabytes on the first grab).
bool cover(int fd) {
    size_t need = static_cast<size_t>(fd) + 1;
    if (need <= g_size) return true;
    size_t size = g_size ? g_size : 16;
    while (size < need) size *= 2;
    auto* table = static_cast<Slot*>(std::realloc(g_table, size * sizeof(Slot)));
    if (!table) return false;
    std::memset(table + g_size, 0, (size - g_size) * sizeof(Slot));
    g_table = table;
    g_size = size;
    return true;
}

int terminate_dga_ext(Display* dpy, XExtCodes*) {
    GlobalLock hold;
    int fd = ConnectionNumber(dpy);
    if (fd >= 0 && static_cast<size_t>(fd) < g_size && g_table[fd].dpy == dpy) {
        delete g_table[fd].rec;
        g_table[fd] = Slot{nullptr, nullptr};
        g_count--;
    }
    dgai_lists_forget_display(dpy);
    return 0;
}

// Version of the older server's extension, from its vendor release number.
void dgai_old_version(Display* dpy, DisplayRecord* rec) {
    int release = VendorRelease(dpy);
    rec->major = release > 2999 ? 2 : release > 1999 ? 1 : 0;
    rec->minor = 0;
}

DisplayRecord* dgai_make_record(Display* dpy) {
    if (!dgai_is_local_display(dpy)) return nullptr;
    auto* rec = new (std::nothrow) DisplayRecord;
    if (!rec) return nullptr;
    XExtCodes* codes = XInitExtension(dpy, "ORLEN_DGA");
    if (codes) {
        int major = 0, minor = 0;
        if (XDgaQueryVersion(dpy, &major, &minor)) {
            rec->major = major;
            rec->minor = minor;
        } else {
            rec->major = 3;
            rec->minor = 0;
        }
    } else {
        const char* vendor = dgai_old_vendor();
        const char* server = ServerVendor(dpy);
        if (vendor[0] != '\0' && server && std::strcmp(server, vendor) == 0)
            codes = XInitExtension(dpy, "OrlenWindowGrabber");
        if (!codes) {
            delete rec;
            return nullptr;
        }
        dgai_old_version(dpy, rec);
    }
    rec->extension = codes->extension;
    rec->opcode = codes->major_opcode;
    XESetCloseDisplay(dpy, codes->extension, terminate_dga_ext);
    return rec;
}

}  // namespace

DisplayRecord* dgai_display_record(Display* dpy, bool make) {
    if (!dpy) return nullptr;
    GlobalLock hold;
    int fd = ConnectionNumber(dpy);
    if (fd < 0) return nullptr;
    if (static_cast<size_t>(fd) < g_size && g_table[fd].rec) {
        return g_table[fd].dpy == dpy ? g_table[fd].rec : nullptr;
    }
    if (!make || __atomic_load_n(&_dga_client_version, __ATOMIC_ACQUIRE) < 0) return nullptr;
    if (!cover(fd)) return nullptr;
    DisplayRecord* rec = dgai_make_record(dpy);
    if (!rec) return nullptr;
    g_table[fd] = Slot{dpy, rec};
    g_count++;
    return rec;
}

size_t dgai_display_record_count() {
    GlobalLock hold;
    return g_count;
}

size_t dgai_display_table_size() {
    GlobalLock hold;
    return g_size;
}

void dgai_set_old_server_vendor(const char* vendor) {
    GlobalLock hold;
    std::free(g_old_vendor);
    g_old_vendor = vendor ? strdup(vendor) : nullptr;
}

}  // namespace glanthe
