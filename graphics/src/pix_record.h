// The shared-pixmap file's layout, the pixmap header's, the change flags a drawable update reports
// and the record of a grabbed pixmap, whose leading members are those of a window record.
#ifndef GLANTHE_PIX_RECORD_H
#define GLANTHE_PIX_RECORD_H

#include <cstddef>
#include <cstdint>

#include "glanthe.h"
#include "glanthe_int.h"

namespace glanthe {

// Shared-pixmap file ("<dir>/shpxm<display>.<token>"): mapped whole.
namespace shpx {
constexpr size_t kMapLength = 0x400000;
constexpr size_t kWord8 = 8, kWord16 = 16;
constexpr size_t kEntryLength = 12;  // pixmap identifier, header offset, reserved
constexpr int kFirstEntry = 2, kLastEntry = 340;
constexpr int kDirectorySize = 64;  // files mapped at once
}  // namespace shpx

// Pixmap header, at its offset in the file.
namespace pxmp {
constexpr uint32_t kMagic = 0x50584D50;
constexpr size_t kMagicOffset = 0;
constexpr size_t kMustBeZero = 4;
constexpr size_t kZombie = 5;
constexpr size_t kHeld = 7;  // non-zero while the device holds the pixels
constexpr size_t kCacheCounter = 8;
constexpr size_t kChangeCounter = 12;
constexpr size_t kDeviceInfo = 20;
constexpr size_t kWidth = 24, kHeight = 26;
constexpr size_t kLineBytes = 28;
constexpr size_t kDepth = 32, kBitsPerPixel = 33;
constexpr size_t kSize = 40;
constexpr size_t kDeviceName = 56, kDeviceNameLength = 300;
constexpr size_t kLockOffset = 356;
constexpr size_t kDevInfoCounter = 364;
constexpr size_t kPixels = 400;
}  // namespace pxmp

// Change flags of a drawable update.
namespace chg {
constexpr uint32_t kClip = 0x01, kCursor = 0x02, kRetained = 0x04, kCache = 0x08;
constexpr uint32_t kZombie = 0x10, kSet = 0x20, kSubject = 0x40, kSite = 0x80;
constexpr uint32_t kDevInfo = 0x100, kOverlay = 0x200;
}  // namespace chg

// Reasons of a site change.
enum SiteReason {
    kFirstVisit = 1,
    kGone = 2,
    kSubjectChanged = 3,
    kCacheChanged = 4,
    kSetChanged = 5
};

struct PixRecord {
    DgaRecordHead head;  // must stay first: kind 1, the header's change counter, the shared lock
    uint8_t* header;
    uint32_t word16;  // the file's word at 16, as at grab
    volatile uint32_t* word16_field;
    uint32_t last_devinfo;
    volatile uint32_t* devinfo_counter;
    uint32_t last_cache;
    volatile uint32_t* cache_counter;
    uint8_t last_held;
    volatile uint8_t* held;
    int entry;      // the pixmap's entry in the file (2 .. 340)
    uint8_t* file;  // the file's mapping
    int token;
    uint32_t size_word;
    uint8_t* pixels;
    uint8_t depth;
    int32_t linebytes;
    int device_fd;          // 0: pixmaps have no device descriptor
    uint32_t clip_changed;  // bit 0, set at grab
    Display* display;
    Pixmap pixmap;
    void* client_info;
    uint32_t flags;  // chg::
    int site_reason;
    DgaSiteNotifyFunc site_notify;
    void* site_data;
    uint32_t mt_seen;  // the change counter seen by the last threaded update
    // Bookkeeping of this library.
    bool as_drawable;  // made by XDgaGrabDrawable
    int16_t clip[6];   // the one-rectangle clip handed out, held per record
    char device_name[pxmp::kDeviceNameLength + 1];
};
static_assert(offsetof(PixRecord, head) == 0, "clients read the record through its head");

inline PixRecord* dgai_pix_record(DgaPixmap p) {
    return reinterpret_cast<PixRecord*>(p);
}

// The pixmap update, through the head's one update type.
int dgai_pix_update(DgaRecordHead* head, short index);
// Shared-pixmap files mapped (entries in use) and pixmap records grabbed, for tests.
int dgai_shpx_client_count();
size_t dgai_pixmap_count();

}  // namespace glanthe

#endif
