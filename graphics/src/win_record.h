// The window information page's layout, the full record of a grabbed window and the list of
// grabbed window tokens. The hooks that later parts of the library fill (double buffering,
// retained windows, multibuffer sets, ancillary buffers) have their places here already.
#ifndef GLANTHE_WIN_RECORD_H
#define GLANTHE_WIN_RECORD_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "glanthe.h"
#include "glanthe_int.h"

namespace glanthe {

// Window information page ("/tmp/wg%08x"): byte offsets of the fields the library reads.
namespace wx {
constexpr size_t kMapLength = 0x40000;
constexpr size_t kFixedLength = 8192;  // fixed part and in-page clip; the overflow list follows
constexpr size_t kFlags = 0;           // bit 0 clip changed, bit 1 clip in the overflow area
constexpr uint32_t kFlagClipChanged = 1u;
constexpr uint32_t kFlagOverflow = 2u;
constexpr size_t kVersion = 8;
constexpr size_t kDevicePath = 32;
constexpr size_t kDevicePathLength = 32;
constexpr size_t kLockOffset = 64;
constexpr size_t kOverflowSize = 80;
constexpr size_t kOldBoxX = 90, kOldBoxY = 94, kOldBoxW = 102, kOldBoxH = 106;  // 16-bit
constexpr size_t kClipOffset = 112;
constexpr size_t kShapeOffset = 116;
constexpr size_t kShapeBytes = 10;  // the shape byte, a pad byte and one rectangle
constexpr uint8_t kShapeSingleRect = 0x01;
constexpr uint8_t kShapeEmpty = 0x80;
constexpr size_t kClipCounter = 120;
constexpr size_t kCursorId = 144;
constexpr size_t kCursorPresent = 148;
constexpr size_t kWidInfo = 160;
constexpr size_t kBox = 168;         // x, y, width, height, 32-bit each (version 2 on)
constexpr size_t kBufferInfo = 184;  // 16-bit count, then the read, write and display indices
constexpr size_t kBufferCount = 184, kReadBuffer = 186, kWriteBuffer = 188, kDisplayBuffer = 190;
constexpr size_t kDeviceInfo = 220;
constexpr size_t kLockType = 396;
constexpr size_t kRetainedPresent = 404;
constexpr size_t kWindowCounter = 408;
constexpr size_t kDepth = 412;
constexpr size_t kBorderWidth = 414;
constexpr size_t kRefreshRate = 416;  // float, thousandths of a hertz
// Multibuffer sets, drawable updates and overlays.
constexpr size_t kMbCounter = 424, kMbGeneration = 428;
constexpr size_t kMbPresent = 432, kMbSubjectFixed = 433, kMbAccessMode = 434, kMbSiteConst = 435;
constexpr size_t kMbViewableMask = 436, kMbPixmapToken = 440, kMbPixmaps = 444;
constexpr size_t kDevInfoCounter = 576, kZombie = 580, kOverlayUpdate = 588, kOverlayState = 592;
constexpr size_t kSizeCheck = 1984;
constexpr uint32_t kSizeCheckValue = 2008;
constexpr size_t kOverflowList = 8192;
}  // namespace wx

// Cursor page ("/tmp/curg%08x").
namespace curg {
constexpr size_t kLength = 8192;
constexpr uint32_t kMagic = 0x43555247;
constexpr size_t kMagicOffset = 0;
constexpr size_t kOverlap = 20;
constexpr size_t kCounter = 24;
constexpr size_t kX = 32, kY = 34;
constexpr size_t kImageOffset = 40;
constexpr size_t kImageLength = 12;  // word, width, height, depth; the data follows
}  // namespace curg

constexpr size_t kLockPageLength = 8192;
// A server that keeps changing the page while the client holds the lock must not keep the client
// looping; after this many passes an update ends and the next lock takes up the rest.
constexpr int kMaxPasses = 64;
constexpr int kMaxBuffers = 16;

struct WinNode;

// Ancillary buffers: the page names a file for each of five kinds (slots in the order 4, 0, 1, 2,
// 3); each file is a header followed by the data.
namespace abuf {
constexpr int kKinds = 5;
constexpr size_t kPaths = 616, kPathLength = 256, kSizes = 1960;
constexpr size_t kGeneration = 600, kSwapCounter = 604, kSwapFlag = 1896;
constexpr size_t kOwner = 0, kSite = 8, kType = 12, kReason = 16, kGrabCount = 20;
constexpr size_t kBitsPerPixel = 288, kLineBytes = 296, kDataAddress = 308, kData = 316;
constexpr uint32_t kSiteInFile = 2;
}  // namespace abuf

struct WinRecord;
// One ancillary buffer of the window, shared by every record of the token.
struct AncillaryBuffer {
    uint8_t* mapping = nullptr;
    size_t length = 0;
    WinRecord* owner = nullptr;  // a record of the token, whose page names the buffer's file
    int kind = 0;
};

// Double-buffer state.
struct DoubleBufferState {
    int grabbed = 0;
    volatile uint32_t* retrace = nullptr;  // the retrace counter, or null
    uint32_t last_retrace = 0;             // its value at the last display switch
    int interval = 1;                      // retraces between display switches
    DgaDbWaitFunc wait = nullptr;
    bool retrace_mapped = false;  // the counter's page was mapped here (not the caller's)
};

// Retained-window state: the retained file's header page and pixel area while mapped.
namespace rtn {
constexpr uint32_t kGrabbed = 1u, kMapped = 2u, kUnmapped = 4u;
constexpr size_t kDeviceNameLength = 52;
}  // namespace rtn
struct RetainedState {
    int fd = -1;
    size_t length = 0;  // of the pixel area
    uint32_t last_change = 0;
    volatile uint32_t* change_counter = nullptr;  // &last_change while nothing is mapped
    uint32_t last_cache = 0;
    volatile uint32_t* cache_counter = nullptr;  // &last_cache while nothing is mapped
    uint8_t* header = nullptr;
    uint8_t* pixels = nullptr;
    uint32_t flags = 0;  // rtn::kGrabbed, kMapped, kUnmapped (since the last change query)
    char device_name[rtn::kDeviceNameLength + 1] = {};
};
// Multibuffer set: the window's buffers, shared by the records of one token through a reference
// count. Viewable buffers are the window itself; the others are grabbed shared pixmaps.
struct MultibufferSet {
    int16_t count = 0;
    int refs = 0;
    DgaRecordHead* pixmaps[kMaxBuffers] = {};
    uint8_t* headers[kMaxBuffers] = {};  // null for viewable buffers
    // Last seen multibuffer, clip, cursor, cache and device-information counts per buffer.
    uint32_t mb_seq[kMaxBuffers] = {}, clip_seq[kMaxBuffers] = {}, curs_seq[kMaxBuffers] = {};
    uint32_t cache_seq[kMaxBuffers] = {}, devinfo_seq[kMaxBuffers] = {};
    uint8_t visited[kMaxBuffers] = {};
    // Bookkeeping: what the pixmap list holds for the buffers.
    Display* display = nullptr;
    Pixmap ids[kMaxBuffers] = {};
    uint32_t listed = 0;  // bit i: ids[i] is entered in the pixmap list
};

// Members of a drawable record: -2 none yet, -1 the window, 0 .. 15 a buffer.
constexpr int16_t kNoMember = -2, kWindowMember = -1;

// Drawable-grab state of a window record.
struct DrawableState {
    bool active = false;  // a drawable grab (XDgaGrabDrawable) made the record
    volatile uint32_t* mb_counter = nullptr;
    uint32_t mb_last = 0;
    volatile uint32_t* generation = nullptr;
    uint32_t generation_last = 0;
    volatile uint32_t* devinfo_counter = nullptr;
    uint32_t devinfo_last = 0;
    DgaSiteNotifyFunc site_notify = nullptr;
    void* site_data = nullptr;
    DgaMbNotifyFunc mb_notify = nullptr;
    void* mb_data = nullptr;
    DgaRendBufNotifyFunc rendbuf_notify = nullptr;
    void* rendbuf_data = nullptr;
    int16_t requested = kNoMember, current = kNoMember, previous = kNoMember;
    uint8_t had_set = 0, set_kind = 0;
    uint32_t flags = 0;
    uint8_t site_reason = 0;
    uint8_t window_site_reported = 0;
    // The window's clip, cursor and retained counts as the last update saw them (the inquiries
    // keep their own).
    uint32_t clip_seq = 0, curs_seq = 0, rtn_seq = 0;
    int ovl_state = 2;
    volatile uint32_t* ovl_state_word = nullptr;
    volatile uint32_t* ovl_update_word = nullptr;
    DgaOvlNotifyFunc ovl_notify = nullptr;
    void* ovl_data = nullptr;
};

struct WinRecord {
    DgaRecordHead head;                     // must stay first: clients see the record through it
    uint32_t buffer_last[1 + kMaxBuffers];  // the window's and each buffer's last change counter
    uint32_t* buffer_part;                  // &buffer_last[1]
    uint8_t* page;
    uint32_t last_clip;
    volatile uint32_t* clip_counter;
    void* clip;              // the current clip list, or null when the server's offset is bad
    bool clip_overflow;      // the clip is the overflow list at 8192
    uint32_t overflow_size;  // the overflow size made accessible
    int token;
    int reserved;
    int device_fd;
    int is_copy;
    WinRecord* next;  // next record of the token in the same list
    void* client_info;
    uint8_t* cursor_page;
    int cursor_fd;
    uint32_t last_cursor;
    volatile uint32_t* cursor_counter;  // &last_cursor when there is no cursor page
    AncillaryBuffer* ancillary;         // five records, shared by every record of the token
    uint32_t ancillary_generation;
    uint32_t ancillary_swap;
    DgaBuffer ancillary_list[abuf::kKinds];  // what dga_draw_get_buffers hands out
    DoubleBufferState db;
    RetainedState rtn;
    Display* display;
    XID window;
    int multibuffered;
    MultibufferSet* mbset;
    DrawableState drawable;
    uint32_t mt_last[1 + kMaxBuffers];  // per-buffer counters of threaded updates
    // Bookkeeping of this library.
    WinNode* node;
    uint32_t lock_type;  // how the lock pages were made: 0 device, 1 window-lock device
    char device_path[wx::kDevicePathLength + 1];
};
static_assert(offsetof(WinRecord, head) == 0, "clients read the record through its head");

// One node per grabbed token.
struct WinNode {
    int token;
    WinRecord* plain;     // first record of plain grabs
    WinRecord* drawable;  // first record of drawable grabs
    WinNode* next;
    pthread_mutex_t mutex;
};

// The first node of dga_wlist; changed only under dgaGlobalMutex.
WinNode* dgai_window_list();

// The in-page clip list, or null when the server's offset leaves the fixed part.
inline void* dgai_inpage_clip(const WinRecord* r) {
    uint32_t off = load32(r->page, wx::kClipOffset);
    return off < wx::kFixedLength ? r->page + off : nullptr;
}

inline WinRecord* dgai_win_record(DgaWindow w) {
    return reinterpret_cast<WinRecord*>(w);
}

// Points the record's own-value counters (cursor, retained) at itself where nothing is mapped.
void dgai_set_counters(WinRecord* r);

// The plain update, through the head's one update type.
int dgai_win_plain_update(DgaRecordHead* head, short index);
// Follows the server's remap requests for the retained file (the window is locked).
void dgai_win_rtn_update(WinRecord* r);
// Whether the retained contents need the retained update: a moved counter, or grabbed unmapped.
bool dgai_rtn_needs_update(const WinRecord* r);
// Releases what a record being freed holds of its own: the retained mapping and a retrace page
// the library mapped (no requests).
void dgai_release_own_mappings(WinRecord* r);
// Ancillary buffers of a record that goes: handed to another record of the token, or (the token's
// last record) unmapped.
void dgai_ancillary_hand_over(WinRecord* from, WinRecord* to);
void dgai_ancillary_release(WinRecord* r);
// Releases double buffering on the client side (the retrace page, if mapped here).
void dgai_db_release(WinRecord* r);
// Brings the record's clip list in step with the page.
void dgai_win_clip_update(WinRecord* r);
// The unlock callback: releases the node mutex while per-window locking is on.
void dgai_win_unlock(DgaRecordHead* head);

// The member a record draws into: a plain record always draws into the window.
inline int dgai_member_of(const WinRecord* r) {
    return r->drawable.active ? r->drawable.current : kWindowMember;
}
// Whether member i is a buffer of the record's set, and whether it is the window (viewable) or a
// shared pixmap.
inline bool dgai_member_in_set(const WinRecord* r, int i) {
    return r->mbset && i >= 0 && i < r->mbset->count;
}
inline bool dgai_member_viewable(const WinRecord* r, int i) {
    return dgai_member_in_set(r, i) && !r->mbset->headers[i];
}
inline bool dgai_member_non_viewable(const WinRecord* r, int i) {
    return dgai_member_in_set(r, i) && r->mbset->headers[i];
}
// Sets up the drawable-grab state from the page (the record becomes a drawable record).
void dgai_init_drawable_state(WinRecord* r);
// The drawable update, through the head's one update type.
int dgai_mbsmemb_update_member(DgaRecordHead* head, short index);

}  // namespace glanthe

#endif
