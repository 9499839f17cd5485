// The update of window records grabbed as drawables: the multibuffer set the page describes, the
// member the client draws into, and what changed for it since the last update, reported as change
// flags and through the record's notifications. Values the page gives to select a member are
// checked: one that points outside the set makes the update report the drawable as gone.
#include <new>
#include <optional>

#include "glanthe_int.h"
#include "pix_record.h"
#include "win_record.h"

namespace glanthe {
namespace {

// A handle is the set's own address behind an opaque type, so the two casts move no reference:
// whoever holds the handle still owes the matching decref.
MultibufferSet* dgai_set_of(DgaMbufset s) {
    return reinterpret_cast<MultibufferSet*>(s);
}
DgaMbufset dgai_handle_of(MultibufferSet* s) {
    return reinterpret_cast<DgaMbufset>(s);
}

bool dgai_in_set(const WinRecord* r, int i) {
    return dgai_member_in_set(r, i);
}
bool viewable(const WinRecord* r, int i) {
    return dgai_member_viewable(r, i);
}
bool dgai_non_viewable(const WinRecord* r, int i) {
    return dgai_member_non_viewable(r, i);
}
// The window, or a buffer that is the window: drawn on screen.
bool dgai_on_screen(const WinRecord* r, int i) {
    return i == kWindowMember || viewable(r, i);
}

// The flag stays up until start clears it at the next update. The steps of a pass test it to stop
// early, so that a member already known to be gone is not followed any further.
void dgai_set_zombie(WinRecord* r) {
    r->drawable.flags |= chg::kZombie;
}

// The member's last change count as the client's drawing code reads it; null for no member.
uint32_t* dgai_member_last(WinRecord* r, int index) {
    if (index == kWindowMember) return &r->head.last_change;
    // Slot 0 of buffer_last is the window's, so buffer 0 uses slot 1. The bounds test comes first
    // because index may be whatever the client passed.
    if (index >= 0 && index < kMaxBuffers) return &r->buffer_last[index + 1];
    return nullptr;
}

// Replaces the record's set when the page's set generation moved.
void dgai_sync_mbufset(WinRecord* r) {
    DrawableState& d = r->drawable;
    uint32_t generation = load32(d.generation, 0);
    if (generation == d.generation_last) return;
    bool had = r->mbset != nullptr;
    if (r->mbset) dgai_mbufset_decref(dgai_handle_of(r->mbset));
    r->mbset = nullptr;
    // The generation is recorded before the new set is made. If dgai_mbufset_create fails, the
    // record is left without a set and the attempt is not repeated until the generation moves
    // again.
    d.generation_last = generation;
    if (load8(r->page, wx::kMbPresent)) {
        r->mbset = dgai_set_of(dgai_mbufset_create(&r->head));
        if (!r->mbset) dgai_set_zombie(r);
    }
    bool has = r->mbset != nullptr;
    d.had_set = had ? 1 : 0;
    // The kind tells the set callback what happened: 3 when one set replaced another, 2 when a set
    // went away, 1 when one appeared, 0 when there was none before or after. A window that had a
    // set whose page no longer shows one gives 2.
    d.set_kind = had && has ? 3 : had ? 2 : has ? 1 : 0;
}

// Window update: unless the page fixes the lock subject, the member becomes the displayed buffer.
void dgai_win_sync_lock_subject(WinRecord* r) {
    DrawableState& d = r->drawable;
    if (load8(r->page, wx::kMbSubjectFixed)) return;
    int member = kWindowMember;  // without a set there is only the window
    if (r->mbset) {
        member = static_cast<int16_t>(load16(r->page, wx::kDisplayBuffer));
        if (!dgai_in_set(r, member)) {
            dgai_set_zombie(r);
            return;
        }
    }
    // The page's value has passed the membership test by now, so later steps may use current as an
    // index into the set.
    d.current = static_cast<int16_t>(member);
    // previous is where the last update left the client drawing. If that was the window and the
    // page now displays buffer 1, everything tied to the drawing target is reported as changed,
    // even when no counter moved.
    if (d.current != d.previous)
        d.flags |= chg::kClip | chg::kCursor | chg::kRetained | chg::kSubject;
}

// Buffer update: a fixed lock subject shown on screen is drawn through the window.
void dgai_mbuf_sync_lock_subject(WinRecord* r) {
    DrawableState& d = r->drawable;
    if (load8(r->page, wx::kMbSubjectFixed) != 1) return;
    // Only the buffer on display is redirected. If the client asked for buffer 2 and the page
    // displays 2, current becomes the window while requested stays 2, so the counts are still
    // booked to the buffer the client named.
    if (static_cast<int16_t>(load16(r->page, wx::kDisplayBuffer)) != d.requested) return;
    d.current = kWindowMember;
    if (d.previous != kWindowMember)
        d.flags |= chg::kClip | chg::kCursor | chg::kRetained | chg::kSubject;
}

// Tells the client that drawing now goes to current, then writes that member to the page. The
// write makes the comparison above it succeed next time, so the callback runs once per change of
// member. It must follow the lock subject step, which may still change current.
void dgai_sync_rend_buf(WinRecord* r) {
    DrawableState& d = r->drawable;
    if (!d.rendbuf_notify || load8(r->page, wx::kMbAccessMode) != 1) return;
    if (static_cast<int16_t>(load16(r->page, wx::kWriteBuffer)) == d.current) return;
    d.rendbuf_notify(&r->head, d.current, d.rendbuf_data);
    store16(r->page, wx::kWriteBuffer, static_cast<uint16_t>(d.current));
}

// The counters a pass looks at, to see whether the server moved one meanwhile.
struct Seen {
    // cache and overlay stay 0 where they do not apply, so they compare equal and cannot cause
    // another pass.
    uint32_t clip, cursor, retained, cache, overlay;
};
Seen seen(const WinRecord* r, int member) {
    Seen s{*r->clip_counter, *r->cursor_counter, load32(r->rtn.change_counter, 0), 0, 0};
    // dgai_mbufset_create fills headers only for buffers outside the viewable mask, so the cache
    // count may be read for a non-viewable member and no other.
    if (dgai_non_viewable(r, member))
        s.cache = load32(r->mbset->headers[member], pxmp::kCacheCounter);
    if (r->drawable.ovl_state_word) s.overlay = load32(r->drawable.ovl_state_word, 0);
    return s;
}
bool moved(const Seen& a, const Seen& b) {
    return a.clip != b.clip || a.cursor != b.cursor || a.retained != b.retained ||
           a.cache != b.cache || a.overlay != b.overlay;
}

// Compares each counter with the value last acted on, raises the flag for it and copies the new
// state into the record. Flags are only added, so what an earlier pass found survives a later one.
void dgai_win_sync_changes(WinRecord* r) {
    DrawableState& d = r->drawable;
    uint32_t clip = *r->clip_counter;
    if (clip != d.clip_seq) {
        d.flags |= chg::kClip;
        // The count taken before the clip is read is the one stored. If the server moves it during
        // dgai_win_clip_update, the stored value is already old and the next pass reads the clip
        // again.
        d.clip_seq = clip;
        dgai_win_clip_update(r);
    } else if (!d.window_site_reported) {
        dgai_win_clip_update(r);  // the first visit takes the page's clip as it is
    }
    uint32_t cursor = *r->cursor_counter;
    if (cursor != d.curs_seq) {
        d.flags |= chg::kCursor;
        d.curs_seq = cursor;
    }
    // The second condition holds while retained state is grabbed but not yet mapped. It retries
    // the mapping at each visit, although the counter has not moved.
    if (load32(r->rtn.change_counter, 0) != d.rtn_seq ||
        ((r->rtn.flags & rtn::kGrabbed) && !(r->rtn.flags & rtn::kMapped))) {
        d.flags |= chg::kRetained;
        dgai_win_rtn_update(r);
        d.rtn_seq = load32(r->rtn.change_counter, 0);
    }
    if (r->multibuffered && d.ovl_state_word) {
        int state = static_cast<int>(load32(d.ovl_state_word, 0));
        if (state != d.ovl_state) {
            d.flags |= chg::kOverlay;
            d.ovl_state = state;
        }
    }
}

// A viewable buffer is the window: its clip and cursor counts are kept per buffer.
void dgai_vmbuf_sync_changes(WinRecord* r, int i) {
    MultibufferSet* s = r->mbset;
    uint32_t clip = *r->clip_counter;
    // One clip move has to be reported once for each buffer. If the counter goes from 5 to 6 and
    // both buffers hold 5, the update through buffer 0 stores 6 for itself alone, and buffer 1
    // still raises the flag when its turn comes.
    if (clip != s->clip_seq[i]) {
        r->drawable.flags |= chg::kClip;
        s->clip_seq[i] = clip;
        dgai_win_clip_update(r);
    }
    uint32_t cursor = *r->cursor_counter;
    if (cursor != s->curs_seq[i]) {
        r->drawable.flags |= chg::kCursor;
        s->curs_seq[i] = cursor;
    }
}

// A non-viewable buffer is a shared pixmap: gone, or its cache moved.
void dgai_nmbuf_sync_changes(WinRecord* r, int i) {
    MultibufferSet* s = r->mbset;
    const uint8_t* h = s->headers[i];
    if (load8(h, pxmp::kZombie)) {
        dgai_set_zombie(r);
        return;
    }
    uint32_t cache = load32(h, pxmp::kCacheCounter);
    if (cache != s->cache_seq[i]) {
        r->drawable.flags |= chg::kCache;
        s->cache_seq[i] = cache;
    }
}

// The current member's changes; false when the member is one the record cannot draw into.
bool dgai_sync_member(WinRecord* r) {
    int member = r->drawable.current;
    if (member == kWindowMember) {
        dgai_win_sync_changes(r);
    } else if (viewable(r, member)) {
        dgai_vmbuf_sync_changes(r, member);
    } else if (dgai_non_viewable(r, member)) {
        dgai_nmbuf_sync_changes(r, member);
    } else {
        dgai_set_zombie(r);
        return false;
    }
    return true;
}

// Runs once, after the passes, on the member they settled on. A viewable buffer matches neither
// branch, so no device change is reported while current is one; a member already gone is left
// alone because its header may no longer apply.
void dgai_devinfo_update(WinRecord* r) {
    DrawableState& d = r->drawable;
    if (d.flags & chg::kZombie) return;
    if (d.current == kWindowMember) {
        uint32_t now = load32(d.devinfo_counter, 0);
        if (now != d.devinfo_last) {
            d.flags |= chg::kDevInfo;
            d.devinfo_last = now;
        }
    } else if (dgai_non_viewable(r, d.current)) {
        uint32_t now = load32(r->mbset->headers[d.current], pxmp::kDevInfoCounter);
        if (now != r->mbset->devinfo_seq[d.current]) {
            d.flags |= chg::kDevInfo;
            r->mbset->devinfo_seq[d.current] = now;
        }
    }
}

// Changes that follow from the others; the first that applies gives the site-change reason.
void dgai_figure_derived_changes(WinRecord* r) {
    DrawableState& d = r->drawable;
    auto site = [&](int reason) {
        d.flags |= chg::kSite;
        d.site_reason = static_cast<uint8_t>(reason);
    };
    if (d.flags & chg::kZombie) {
        d.flags |= chg::kClip;
        site(kGone);
    } else if (d.current == kWindowMember && !d.window_site_reported) {
        d.window_site_reported = 1;
        site(kFirstVisit);
    } else if (dgai_in_set(r, d.current) && !r->mbset->visited[d.current]) {
        r->mbset->visited[d.current] = 1;
        site(kFirstVisit);
    } else if (d.flags & chg::kCache) {
        site(kCacheChanged);
    } else if (d.flags & chg::kSubject) {
        site(kSubjectChanged);
    } else if (d.flags & chg::kSet) {
        site(kSetChanged);
    }
}

// A change handed to a callback is taken out of the flags, so the value returned to the caller
// holds just what no callback has received. Without a callback the flag stays for the caller to
// act on.
void notify(WinRecord* r) {
    DrawableState& d = r->drawable;
    if (d.flags & chg::kSet) {
        // The page's multibuffer counter can move without the set being replaced; set_kind is then
        // still 0 from start and there is nothing to announce.
        if (!d.set_kind) {
            d.flags &= ~chg::kSet;
        } else if (d.mb_notify) {
            d.mb_notify(&r->head, d.mb_data, d.set_kind);
            d.flags &= ~chg::kSet;
            d.set_kind = 0;
        }
    }
    if ((d.flags & chg::kSite) && d.site_notify) {
        d.site_notify(&r->head, d.current, d.site_data, d.site_reason);
        d.flags &= ~chg::kSite;
        d.site_reason = 0;
    }
    if ((d.flags & chg::kOverlay) && d.ovl_notify) {
        d.ovl_notify(&r->head, d.ovl_data, d.ovl_state);
        d.flags &= ~chg::kOverlay;
    }
}

// What both updates end with: device information, derived changes, notifications and the count
// the requested member has now seen.
void finish(WinRecord* r) {
    // The order matters: derived changes need the complete flags, and notify removes flags that
    // the derivation reads.
    dgai_devinfo_update(r);
    dgai_figure_derived_changes(r);
    notify(r);
    // The count is booked to the requested member, not to current, because the client checks the
    // member it asked for even when drawing was redirected to the window.
    if (uint32_t* last = dgai_member_last(r, r->drawable.requested)) {
        *last = load32(r->head.change_counter, 0);
        if (r->drawable.requested == kWindowMember) r->buffer_last[0] = *last;
    }
}

void start(WinRecord* r) {
    r->drawable.flags = 0;
    r->drawable.set_kind = 0;
}

// The server may change the page while it is being read, so the work is repeated until a pass ends
// with every watched counter where it began, or kMaxPasses is reached. The caller must hold the
// global mutex and have set current and previous.
int dgai_window_update(WinRecord* r) {
    DrawableState& d = r->drawable;
    start(r);
    for (int pass = 0; pass < kMaxPasses; pass++) {
        if (load32(r->page, wx::kZombie)) {
            dgai_set_zombie(r);
            break;
        }
        // mb is read before the set is brought up to date and is the value stored afterwards. If
        // the counter goes from 7 to 8 during the pass, the test at the end sees 8 against 7 and
        // goes round again.
        uint32_t mb = load32(d.mb_counter, 0);
        if (mb != d.mb_last) {
            dgai_sync_mbufset(r);
            if (!(d.flags & chg::kZombie)) {
                dgai_win_sync_lock_subject(r);
                if (!(d.flags & chg::kZombie)) dgai_sync_rend_buf(r);
            }
            // These are raised even when the set could not be followed, so the break for a missing
            // drawable comes after them and after the count is stored.
            d.flags |= chg::kClip | chg::kCursor | chg::kRetained | chg::kSet;
            d.mb_last = mb;
            if (d.flags & chg::kZombie) break;
        }
        // The window update draws into the window or a buffer that is the window.
        if (d.current != kWindowMember && !viewable(r, d.current)) {
            dgai_set_zombie(r);
            break;
        }
        Seen before = seen(r, d.current);
        dgai_sync_member(r);
        if (!moved(before, seen(r, d.current)) && mb == load32(d.mb_counter, 0)) break;
    }
    finish(r);
    if (r->multibuffered && d.ovl_state != 2 && d.ovl_update_word) store32(d.ovl_update_word, 0, 0);
    return static_cast<int>(d.flags);
}

// Works like the window update, but for the member in requested, and with a separate multibuffer
// count for each buffer. The two counts are mb_last for the window and mb_seq in the set for its
// buffers.
int dgai_buffer_update(WinRecord* r) {
    DrawableState& d = r->drawable;
    start(r);
    if (d.requested < kWindowMember || d.requested >= kMaxBuffers) {
        dgai_set_zombie(r);  // not a member of any set: nothing of the set is touched
        // finish is left out because such an index has no count to store. The derivation is still
        // usable, since the kZombie branch comes before the ones that index the set with current.
        dgai_figure_derived_changes(r);
        notify(r);
        return static_cast<int>(d.flags);
    }
    uint32_t mb = load32(d.mb_counter, 0);
    // The set is replaced before the first pass because the membership test there must be made
    // against the present set. If this fails, the loop is not entered.
    if (mb != d.mb_last) {
        dgai_sync_mbufset(r);
        d.mb_last = mb;
    }
    for (int pass = 0; pass < kMaxPasses && !(d.flags & chg::kZombie); pass++) {
        if (load32(r->page, wx::kZombie)) {
            dgai_set_zombie(r);
            break;
        }
        if (d.current != kWindowMember && !dgai_in_set(r, d.current)) {
            dgai_set_zombie(r);
            break;
        }
        mb = load32(d.mb_counter, 0);
        // A buffer that was not visited since the counter moved still finds its own count stale.
        // With an unchanged set, a move from 3 to 4 handled through buffer 0 leaves buffer 1 at 3,
        // and its next update does the work for itself.
        uint32_t seen_mb = d.current == kWindowMember ? d.mb_last : r->mbset->mb_seq[d.current];
        if (seen_mb != mb) {
            dgai_sync_mbufset(r);
            if (r->mbset && (d.requested == kWindowMember || d.requested < r->mbset->count)) {
                dgai_mbuf_sync_lock_subject(r);
                dgai_sync_rend_buf(r);
                d.flags |= chg::kSet | (dgai_non_viewable(r, d.current) ? 0x0Fu : 0x07u);
            } else {
                dgai_set_zombie(r);
                break;
            }
            // The redirection above may have turned current into the window, so the count is
            // stored for the requested buffer and, below, for the window too. Without the second
            // store the next pass would compare against the old mb_last and repeat this block.
            if (dgai_in_set(r, d.requested)) r->mbset->mb_seq[d.requested] = mb;
            if (d.current == kWindowMember) d.mb_last = mb;
        }
        Seen before = seen(r, d.current);
        if (!dgai_sync_member(r)) break;
        if (!moved(before, seen(r, d.current)) && mb == load32(d.mb_counter, 0)) break;
    }
    // Moving between the screen and a buffer off screen changes what the clip means.
    if (!(d.flags & chg::kZombie) && dgai_on_screen(r, d.current) != dgai_on_screen(r, d.previous))
        d.flags |= chg::kClip;
    finish(r);
    return static_cast<int>(d.flags);
}

}  // namespace

// Takes the page's present counts as already seen, so the first update reports moves made after
// this call; the first visit is still reported. The page, the clip and cursor counters and the
// retained record must be in place beforehand. The counter pointers lead into the page, which has
// to stay mapped while they are used. Resetting the state also drops any registered callbacks.
void dgai_init_drawable_state(WinRecord* r) {
    DrawableState& d = r->drawable;
    d = DrawableState{};
    d.active = true;
    d.mb_counter = field32(r->page, wx::kMbCounter);
    d.mb_last = load32(d.mb_counter, 0);
    d.generation = field32(r->page, wx::kMbGeneration);
    d.generation_last = load32(d.generation, 0);
    d.devinfo_counter = field32(r->page, wx::kDevInfoCounter);
    d.devinfo_last = load32(d.devinfo_counter, 0);
    d.clip_seq = *r->clip_counter;
    d.curs_seq = *r->cursor_counter;
    d.rtn_seq = load32(r->rtn.change_counter, 0);
    r->head.kind = glanthe::kWindowRecord;
    r->head.update = dgai_mbsmemb_update;
    r->head.unlock = dgai_unlock;
}

int dgai_mbsmemb_update_member(DgaRecordHead* head, short index) {
    WinRecord* r = dgai_win_record(head);
    // Without threads, or for a record with no mutex, neither the token's mutex nor the window
    // lock is taken here.
    bool threaded = __atomic_load_n(&dgaMTOn, __ATOMIC_ACQUIRE) && head->mutex;
    bool valid = index >= kWindowMember && index < kMaxBuffers;
    // An index outside the range gets no slot, so it skips the early return and goes on to
    // dgai_buffer_update, which reports it as gone.
    uint32_t* seen_under_mutex = valid ? &r->mt_last[index + 1] : nullptr;
    // Under threads the update runs holding the token's mutex and then the window lock, given up
    // in the opposite order on the way out.
    MutexLock token(threaded ? head->mutex : nullptr);
    // Declared after token so that it is destroyed first, on the early return as well.
    std::optional<PageLock> window;
    if (threaded) {
        window.emplace(head->lock_depth, head->lock_page, head->unlock_page);
        // Another thread has already done the work for this count. With the change counter at 12
        // and 12 stored here, there is nothing new and no flags are returned.
        if (seen_under_mutex && *seen_under_mutex == load32(head->change_counter, 0)) return 0;
    }
    int flags;
    {
        // Creating or releasing a set further down takes this mutex again on the same thread, so
        // it has to be a recursive one.
        GlobalLock hold;
        DrawableState& d = r->drawable;
        d.requested = index;
        // previous must be saved before current is overwritten, because the updates compare the
        // two to find a change of drawing target.
        d.previous = d.current;
        d.current = index;
        flags = index == kWindowMember ? dgai_window_update(r) : dgai_buffer_update(r);
    }
    // finish has just stored the current count, say 12. It moves to the slot guarded by the mutex,
    // and the count the client's drawing code reads becomes 11, which cannot match 12, so the next
    // lock calls the update again. At 0 the subtraction wraps to the largest value, which still
    // differs.
    if (threaded) {
        // Every later lock runs the update again; the count seen under the mutex decides which
        // thread does the work.
        if (uint32_t* last = valid ? dgai_member_last(r, index) : nullptr) {
            *seen_under_mutex = *last;
            *last = load32(head->change_counter, 0) - 1;
        }
    }
    return flags;
}

}  // namespace glanthe

using glanthe::MultibufferSet;
using glanthe::WinRecord;
namespace wx = glanthe::wx;

extern "C" {

int dgai_mbsmemb_update(DgaRecordHead* record, short index) {
    if (!record || record->kind != glanthe::kWindowRecord ||
        !glanthe::dgai_win_record(record)->drawable.active)
        return 0;
    return glanthe::dgai_mbsmemb_update_member(record, index);
}

// Takes the global mutex but not the window lock, and ignores the index: it works on the current
// member as the record's state has it.
int dgai_win_update(DgaRecordHead* record, short /*index*/) {
    if (!record || record->kind != glanthe::kWindowRecord ||
        !glanthe::dgai_win_record(record)->drawable.active)
        return 0;
    glanthe::GlobalLock hold;
    return glanthe::dgai_window_update(glanthe::dgai_win_record(record));
}

// The member comes from requested in the record's state, not from the index argument, and no
// window lock is taken here.
int dgai_mbuf_update(DgaRecordHead* record, short /*index*/) {
    if (!record || record->kind != glanthe::kWindowRecord ||
        !glanthe::dgai_win_record(record)->drawable.active)
        return 0;
    glanthe::GlobalLock hold;
    return glanthe::dgai_buffer_update(glanthe::dgai_win_record(record));
}

void dgai_unlock(DgaRecordHead* record) {
    if (record) glanthe::dgai_win_unlock(record);
}

// Builds a set from the page with one reference, which belongs to the caller. Null means a record
// of the wrong kind, a count out of range, no memory, or a pixmap that could not be listed or
// grabbed; in each case nothing is left held.
DgaMbufset dgai_mbufset_create(DgaRecordHead* record) {
    using namespace glanthe;
    if (!record || record->kind != glanthe::kWindowRecord) return nullptr;
    WinRecord* r = dgai_win_record(record);
    GlobalLock hold;
    int16_t count = static_cast<int16_t>(load16(r->page, wx::kBufferCount));
    // The bound protects the set's fixed arrays and the shifts by buffer number. A count of 0 is
    // accepted and gives an empty set.
    if (count < 0 || count > kMaxBuffers) return nullptr;
    auto* s = new (std::nothrow) MultibufferSet{};
    if (!s) return nullptr;
    s->count = count;
    s->refs = 1;
    s->display = r->display;
    uint32_t mask = load32(r->page, wx::kMbViewableMask);
    int token = static_cast<int>(load32(r->page, wx::kMbPixmapToken));
    for (int i = 0; i < count; i++) {
        // A viewable buffer is the window and needs no pixmap. With a count of 2 and a mask of 1,
        // buffer 0 is skipped and buffer 1 takes the identifier 4 bytes into the table.
        if (mask & (1u << i)) continue;
        Pixmap id = load32(r->page, wx::kMbPixmaps + 4 * static_cast<size_t>(i));
        if (!s->display || !dgai_pixlist_add(token, s->display, id)) {
            dgai_mbufset_destroy(dgai_handle_of(s));
            return nullptr;
        }
        s->ids[i] = id;
        // Each step is noted as soon as it succeeds, so dgai_mbufset_destroy undoes just what was
        // done. If the grab below fails, this bit frees the list node while the empty pixmap slot
        // is passed over.
        s->listed |= 1u << i;
        DgaPixmap p = dga_pix_grab(token, id);
        if (!p) {
            dgai_mbufset_destroy(dgai_handle_of(s));
            return nullptr;
        }
        s->pixmaps[i] = p;
        s->headers[i] = dgai_pix_record(p)->header;
    }
    return dgai_handle_of(s);
}

void dgai_mbufset_incref(DgaMbufset set) {
    glanthe::GlobalLock hold;
    if (set) glanthe::dgai_set_of(set)->refs++;
}

// The last reference frees the set, so the caller must not use the handle afterwards unless it
// holds another one.
void dgai_mbufset_decref(DgaMbufset set) {
    glanthe::GlobalLock hold;
    if (set && --glanthe::dgai_set_of(set)->refs <= 0) dgai_mbufset_destroy(set);
}

// Frees the set whatever its reference count is. dgai_mbufset_create uses it for half-built sets;
// holders of a reference go through dgai_mbufset_decref.
void dgai_mbufset_destroy(DgaMbufset set) {
    using namespace glanthe;
    if (!set) return;
    GlobalLock hold;
    MultibufferSet* s = dgai_set_of(set);
    for (int i = 0; i < kMaxBuffers; i++) {
        if (s->pixmaps[i]) dga_pix_ungrab(s->pixmaps[i]);
        if (s->listed & (1u << i)) dgai_pixlist_free(s->display, s->ids[i]);
    }
    delete s;
}

// Gives the record its first set, or a fresh one. Returns 1 also when the page has no multibuffer
// set, and 0 for a wrong record or a failed creation.
int dgai_win_initMbufset(DgaRecordHead* record) {
    using namespace glanthe;
    if (!record || record->kind != glanthe::kWindowRecord) return 0;
    WinRecord* r = dgai_win_record(record);
    if (!load8(r->page, wx::kMbPresent)) return 1;
    MultibufferSet* s;
    {
        // The window lock is held while the count, the mask and the identifiers are copied, so
        // that they belong together.
        PageLock locked(record->lock_depth, record->lock_page, record->unlock_page);
        s = dgai_set_of(dgai_mbufset_create(record));
    }
    if (!s) return 0;
    // The old set is released only once the new one exists, so a failure above leaves the record
    // with the set it had.
    if (r->mbset) dgai_mbufset_decref(dgai_handle_of(r->mbset));
    r->mbset = s;
    // Recording the generation keeps the next update from replacing the set that was just made.
    r->drawable.generation_last = load32(r->page, wx::kMbGeneration);
    return 1;
}
}
