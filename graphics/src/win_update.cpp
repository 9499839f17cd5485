// Keeping a grabbed window in step with the server while it is locked: the update run by the
// outermost lock, the move of the clip list between the page and the overflow area, and taking
// the software cursor down.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "glanthe_int.h"
#include "win_record.h"

namespace glanthe {
namespace {

// Sets the information file's length with the window lock released, as the server may need the
// lock to finish what it is writing; false when the file cannot be opened or resized.
bool dgai_resize_page(WinRecord* r, uint64_t length) {
    if (r->head.unlock_page) *r->head.unlock_page = 0;
    char path[32];
    std::snprintf(path, sizeof path, "/tmp/wg%08x", static_cast<unsigned>(r->token));
    int fd = dgai_open_shared_file(path, 0);
    bool ok = fd >= 0 && ftruncate(fd, static_cast<off_t>(length)) == 0;
    if (fd >= 0) close(fd);
    if (r->head.lock_page) *r->head.lock_page = 1;
    return ok;
}

}  // namespace

void dgai_win_clip_update(WinRecord* r) {
    for (int pass = 0; pass < kMaxPasses; pass++) {
        uint32_t flags = load32(r->page, wx::kFlags);
        uint32_t size = load32(r->page, wx::kOverflowSize);
        // The overflow list is used only while it fits the mapping, and only when it has bytes: an
        // address at 8192 in a file cut back to 8192 bytes would fault on the client's first read.
        bool overflow = (flags & wx::kFlagOverflow) && size > 0 &&
                        wx::kOverflowList + static_cast<uint64_t>(size) <= wx::kMapLength;
        bool changed = false;
        if (overflow && (!r->clip_overflow || r->overflow_size != size)) {
            changed = true;
            if (dgai_resize_page(r, wx::kOverflowList + static_cast<uint64_t>(size))) {
                r->clip_overflow = true;
                r->overflow_size = size;
                r->clip = r->page + wx::kOverflowList;
            } else {
                r->clip_overflow = false;
                r->overflow_size = 0;
                r->clip = dgai_inpage_clip(r);
                break;
            }
        } else if (!overflow && r->clip_overflow) {
            changed = true;
            dgai_resize_page(r, wx::kFixedLength);
            r->clip_overflow = false;
            r->overflow_size = 0;
            r->clip = dgai_inpage_clip(r);
        } else if (!r->clip_overflow) {
            r->clip = dgai_inpage_clip(r);
        }
        if (!changed) break;
    }
}

int dgai_win_plain_update(DgaRecordHead* head, short /*index*/) {
    WinRecord* r = reinterpret_cast<WinRecord*>(head);
    for (int pass = 0; pass < kMaxPasses; pass++) {
        uint32_t clip = *r->clip_counter;
        uint32_t cursor = *r->cursor_counter;
        uint32_t retained = load32(r->rtn.change_counter, 0);
        if (clip != r->last_clip) dgai_win_clip_update(r);
        // A moved cursor needs no work here: dga_win_cursupdate takes it down on request.
        if (dgai_rtn_needs_update(r)) dgai_win_rtn_update(r);
        if (clip == *r->clip_counter && cursor == *r->cursor_counter &&
            retained == load32(r->rtn.change_counter, 0))
            break;
    }
    head->last_change = *head->change_counter;
    return 0;
}

void dgai_win_unlock(DgaRecordHead* head) {
    if (__atomic_load_n(&dgaMTOn, __ATOMIC_ACQUIRE) && head->mutex)
        pthread_mutex_unlock(head->mutex);
}

}  // namespace glanthe

extern "C" int dga_win_cursupdate(DgaWindow win, DgaCursorCallback callback, void* data) {
    using namespace glanthe;
    if (!win) return 0;
    WinRecord* r = dgai_win_record(win);
    uint8_t* page = r->cursor_page;
    if (!page || load32(page, curg::kOverlap) != 1) return 0;
    int ran = 0;
    uint32_t image = load32(page, curg::kImageOffset);
    // The image record is the server's to place, but it must lie inside the cursor page.
    if (callback && image <= curg::kLength - curg::kImageLength) {
        int16_t cx = static_cast<int16_t>(load16(page, curg::kX));
        int16_t cy = static_cast<int16_t>(load16(page, curg::kY));
        uint32_t word;
        int16_t w, h;
        std::memcpy(&word, page + image, 4);
        std::memcpy(&w, page + image + 4, 2);
        std::memcpy(&h, page + image + 6, 2);
        int bx, by, bw, bh;
        dga_win_bbox(win, &bx, &by, &bw, &bh);
        // The box is the server's: its far edges may lie beyond what an int holds.
        int64_t right = static_cast<int64_t>(bx) + bw, bottom = static_cast<int64_t>(by) + bh;
        int64_t cursor_right = static_cast<int64_t>(cx) + w;
        int64_t cursor_bottom = static_cast<int64_t>(cy) + h;
        if (cursor_right >= bx && cx <= right && cursor_bottom >= by && cy <= bottom) {
            DgaCursorImage img{w, h, page[image + 8], word, page + image + 12};
            callback(data, win, cx, cy, &img);
            ran = 1;
        }
    }
    store32(page, curg::kOverlap, 0);
    r->last_cursor = __atomic_add_fetch(field32(page, curg::kCounter), 1u, __ATOMIC_ACQ_REL);
    return ran;
}
