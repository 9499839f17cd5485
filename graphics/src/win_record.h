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
constexpr size_t kBox = 168;  // x, y, width, height, 32-bit each (version 2 on)
constexpr size_t kBufferInfo = 184;
constexpr size_t kDeviceInfo = 220;
constexpr size_t kLockType = 396;
constexpr size_t kRetainedPresent = 404;
constexpr size_t kWindowCounter = 408;
constexpr size_t kDepth = 412;
constexpr size_t kBorderWidth = 414;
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
constexpr int kMaxBuffers = 16;

struct WinNode;

// One ancillary buffer of the window (filled by the ancillary-buffer support).
struct AncillaryBuffer {
    void* mapping = nullptr;
    size_t length = 0;
    int kind = 0;
};

// Double-buffer and retained-window state (filled by their support).
struct DoubleBufferState {
    bool grabbed = false;
};
struct RetainedState {
    bool grabbed = false;
    uint32_t last_counter = 0;
};
// Multibuffer set and drawable-grab state (filled by the drawable support).
struct MultibufferSet;
struct DrawableState {
    bool active = false;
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
WinNode* window_list();

// The in-page clip list, or null when the server's offset leaves the fixed part.
inline void* inpage_clip(const WinRecord* r) {
    uint32_t off = load32(r->page, wx::kClipOffset);
    return off < wx::kFixedLength ? r->page + off : nullptr;
}

inline WinRecord* win_record(DgaWindow w) {
    return reinterpret_cast<WinRecord*>(w);
}

// The plain update, through the head's one update type.
int win_update(DgaRecordHead* head, short index);
// Brings the record's clip list in step with the page.
void win_clip_update(WinRecord* r);
// The unlock callback: releases the node mutex while per-window locking is on.
void win_unlock(DgaRecordHead* head);

}  // namespace glanthe

#endif
