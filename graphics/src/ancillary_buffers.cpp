// Ancillary buffers of a window: files the window's page names, one per kind, mapped whole. The
// client asks the server for a buffer (or shares one another record grabbed), follows the page's
// buffer generation by mapping the files again, and counts the swaps the page announces.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "glanthe_int.h"
#include "win_record.h"

namespace glanthe {
namespace {

// Page slot of a kind: kinds 4, 0, 1, 2, 3 in this order.
int dgai_slot_of(int kind) {
    return kind == 4 ? 0 : kind + 1;
}

void dgai_store_pointer(uint8_t* base, size_t off, const void* p) {
    // 8 bytes: the header's 32-bit field and the unused word after it.
    uint64_t v = reinterpret_cast<uintptr_t>(p);
    std::memcpy(base + off, &v, sizeof v);
}

// Maps the kind's file as the page names it: a path within its slot, a regular file (never through
// a link) at least as long as the page's size, which must hold the header. Null when not.
uint8_t* dgai_map_file(const WinRecord* r, int kind, size_t* length) {
    const char* slot = reinterpret_cast<const char*>(r->page) + abuf::kPaths +
                       abuf::kPathLength * dgai_slot_of(kind);
    size_t n = strnlen(slot, abuf::kPathLength);
    if (n == 0 || n == abuf::kPathLength) return nullptr;
    char path[abuf::kPathLength];
    std::memcpy(path, slot, n);
    path[n] = '\0';
    uint32_t size = load32(r->page, abuf::kSizes + 4 * dgai_slot_of(kind));
    if (size < abuf::kData) return nullptr;
    int fd = dgai_open_shared_file(path, size);
    if (fd < 0) return nullptr;
    void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (m == MAP_FAILED) return nullptr;
    auto* mapping = static_cast<uint8_t*>(m);
    dgai_store_pointer(mapping, abuf::kDataAddress, mapping + abuf::kData);
    *length = size;
    return mapping;
}

void unmap(AncillaryBuffer& b) {
    if (b.mapping) munmap(b.mapping, b.length);
    b.mapping = nullptr;
    b.length = 0;
}

// Maps the buffer's file again for its owner; the owner is written into the header.
void remap(AncillaryBuffer& b, WinRecord* r) {
    unmap(b);
    size_t length = 0;
    b.mapping = dgai_map_file(r, b.kind, &length);
    b.length = b.mapping ? length : 0;
    b.owner = r;
    if (b.mapping) dgai_store_pointer(b.mapping, abuf::kOwner, r);
}

// The page's generation is newer than the record's (counted with wrap-around).
bool dgai_generation_moved(const WinRecord* r) {
    uint32_t now = load32(r->page, abuf::kGeneration);
    return static_cast<int32_t>(now - r->ancillary_generation) > 0;
}

void refresh(WinRecord* r) {
    if (!dgai_generation_moved(r)) return;
    for (int k = 0; k < abuf::kKinds; k++)
        if (r->ancillary[k].mapping) remap(r->ancillary[k], r);
    r->ancillary_generation = load32(r->page, abuf::kGeneration);
}

AncillaryBuffer* dgai_buffer_of(DgaBuffer b) {
    return reinterpret_cast<AncillaryBuffer*>(b);
}

// A mapped buffer brought up to date with its owner's page, or null.
AncillaryBuffer* current(DgaBuffer buffer) {
    AncillaryBuffer* b = dgai_buffer_of(buffer);
    if (!b) return nullptr;
    if (b->owner) refresh(b->owner);
    return b->mapping ? b : nullptr;
}

AncillaryBuffer* dgai_in_file(DgaBuffer buffer) {
    AncillaryBuffer* b = current(buffer);
    return b && load32(b->mapping, abuf::kSite) == abuf::kSiteInFile ? b : nullptr;
}

// A window record that may grab buffers (one the client grabbed from the server, drawing into the
// window), with its display and window; null otherwise.
WinRecord* dgai_grabbing_record(DgaRecordHead* record, int kind, Display** dpy, Window* window) {
    if (!record || record->kind != glanthe::kWindowRecord || kind < 0 || kind >= abuf::kKinds)
        return nullptr;
    WinRecord* r = dgai_win_record(record);
    if (dgai_member_of(r) != kWindowMember) return nullptr;  // buffers belong to the window itself
    if (!_dga_is_X_window(r->token, dpy, window)) return nullptr;
    return r;
}

bool dgai_names_swap_buffer(const WinRecord* r) {
    return load8(r->page, abuf::kPaths) != 0 && load32(r->page, abuf::kSwapFlag) != 0;
}

}  // namespace

void dgai_ancillary_hand_over(WinRecord* from, WinRecord* to) {
    for (int k = 0; k < abuf::kKinds; k++) {
        AncillaryBuffer& b = from->ancillary[k];
        if (b.owner != from) continue;
        b.owner = to;
        if (b.mapping) dgai_store_pointer(b.mapping, abuf::kOwner, to);
    }
}

void dgai_ancillary_release(WinRecord* r) {
    for (int k = 0; k < abuf::kKinds; k++) unmap(r->ancillary[k]);
}

}  // namespace glanthe

using glanthe::AncillaryBuffer;
using glanthe::WinRecord;
namespace abuf = glanthe::abuf;

extern "C" {

DgaBuffer dga_draw_grab_buffer(DgaRecordHead* record, int kind, int flag) {
    using namespace glanthe;
    Display* dpy = nullptr;
    Window window = 0;
    WinRecord* r = dgai_grabbing_record(record, kind, &dpy, &window);
    if (!r) return nullptr;
    refresh(r);
    AncillaryBuffer& b = r->ancillary[kind];
    auto* handle = reinterpret_cast<DgaBuffer>(&b);
    if (b.mapping) return handle;
    size_t length = 0;
    uint8_t* m = dgai_map_file(r, kind, &length);
    if (m && load32(m, abuf::kSite) == abuf::kSiteInFile &&
        static_cast<int32_t>(load32(m, abuf::kGrabCount)) > 0) {
        // Another client grabbed it: this one shares it.
        store32(m, abuf::kGrabCount, load32(m, abuf::kGrabCount) + 1);
        b.mapping = m;
        b.length = length;
        b.owner = r;
        return handle;
    }
    if (m) munmap(m, length);
    if (!XDgaGrabABuffers(dpy, window, kind, flag)) return nullptr;
    remap(b, r);
    if (b.mapping) return handle;
    return flag == 1 ? handle : nullptr;
}

int dga_draw_ungrab_buffer(DgaRecordHead* record, int kind) {
    using namespace glanthe;
    Display* dpy = nullptr;
    Window window = 0;
    WinRecord* r = dgai_grabbing_record(record, kind, &dpy, &window);
    if (!r || r->ancillary[kind].mapping) return 0;
    // The file is looked at through a mapping of its own, given back in every case.
    size_t length = 0;
    uint8_t* m = dgai_map_file(r, kind, &length);
    if (!m) return 0;
    int result;
    if (load32(m, abuf::kSite) != abuf::kSiteInFile) {
        result = XDgaUnGrabABuffers(dpy, window, kind) != 0 ? 1 : 0;
    } else {
        int32_t count = static_cast<int32_t>(load32(m, abuf::kGrabCount));
        store32(m, abuf::kGrabCount, static_cast<uint32_t>(count > 0 ? count - 1 : 0));
        result = 1;
    }
    munmap(m, length);
    return result;
}

int dga_draw_get_buffers(DgaRecordHead* record, DgaBuffer** buffers) {
    using namespace glanthe;
    if (buffers) *buffers = nullptr;
    if (!record || record->kind != glanthe::kWindowRecord) return 0;
    WinRecord* r = dgai_win_record(record);
    refresh(r);
    int n = 0;
    for (int kind : {4, 0, 1, 2, 3})
        if (r->ancillary[kind].mapping)
            r->ancillary_list[n++] = reinterpret_cast<DgaBuffer>(&r->ancillary[kind]);
    if (buffers) *buffers = r->ancillary_list;
    return n;
}

int dga_draw_bufferchg(DgaRecordHead* record) {
    if (!record || record->kind != glanthe::kWindowRecord) return 0;
    WinRecord* r = glanthe::dgai_win_record(record);
    return r->page && glanthe::load32(r->page, abuf::kGeneration) != 0 ? 1 : 0;
}

void dga_draw_buffer_swap(DgaRecordHead* record, void (*function)(DgaRecordHead*)) {
    if (!record) return;
    if (function) function(record);
    if (record->kind != glanthe::kWindowRecord) return;
    WinRecord* r = glanthe::dgai_win_record(record);
    if (!glanthe::dgai_names_swap_buffer(r)) return;
    uint32_t next = glanthe::load32(r->page, abuf::kSwapCounter) + 1;
    glanthe::store32(r->page, abuf::kSwapCounter, next);
    r->ancillary_swap = next;
}

int dga_draw_swap_check(DgaRecordHead* record) {
    if (!record || record->kind != glanthe::kWindowRecord) return 0;
    WinRecord* r = glanthe::dgai_win_record(record);
    if (!glanthe::dgai_names_swap_buffer(r)) return 0;
    uint32_t now = glanthe::load32(r->page, abuf::kSwapCounter);
    if (now == r->ancillary_swap) return 0;
    r->ancillary_swap = now;
    return 1;
}

int dga_buffer_type(DgaBuffer buffer) {
    AncillaryBuffer* b = glanthe::current(buffer);
    return b ? static_cast<int>(glanthe::load32(b->mapping, abuf::kType)) : -1;
}

int dga_buffer_site(DgaBuffer buffer) {
    AncillaryBuffer* b = glanthe::current(buffer);
    return b ? static_cast<int>(glanthe::load32(b->mapping, abuf::kSite)) : 0;
}

int dga_buffer_sitechg(DgaBuffer buffer, int* reason) {
    AncillaryBuffer* b = glanthe::dgai_in_file(buffer);
    uint32_t why = b ? glanthe::load32(b->mapping, abuf::kReason) : 0;
    if (!why) return 0;
    if (reason) *reason = static_cast<int>(why);
    glanthe::store32(b->mapping, abuf::kReason, 0);
    return 1;
}

void* dga_buffer_address(DgaBuffer buffer) {
    AncillaryBuffer* b = glanthe::dgai_in_file(buffer);
    if (!b) return nullptr;
    glanthe::dgai_store_pointer(b->mapping, abuf::kDataAddress, b->mapping + abuf::kData);
    return b->mapping + abuf::kData;
}

int dga_buffer_linebytes(DgaBuffer buffer) {
    AncillaryBuffer* b = glanthe::dgai_in_file(buffer);
    return b ? static_cast<int>(glanthe::load32(b->mapping, abuf::kLineBytes)) : 0;
}

int dga_buffer_bitsperpixel(DgaBuffer buffer) {
    AncillaryBuffer* b = glanthe::dgai_in_file(buffer);
    return b ? static_cast<int>(glanthe::load32(b->mapping, abuf::kBitsPerPixel)) : 0;
}
}
