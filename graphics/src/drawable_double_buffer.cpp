// Double buffering through the drawable interface: a window record drawing into the window itself
// uses the window's double buffering; pixmaps and buffers of a multibuffer set have none and
// answer as the interface fixes.
#include "glanthe_int.h"
#include "win_record.h"

namespace glanthe {
namespace {

// Gives the record only when its current member is the window itself. The kind is checked before
// dgai_win_record because a pixmap record must not be read as a WinRecord.
WinRecord* dgai_drawing_into_window(DgaRecordHead* rec) {
    if (!rec || rec->kind != glanthe::kWindowRecord) return nullptr;
    WinRecord* r = dgai_win_record(rec);
    return dgai_member_of(r) == kWindowMember ? r : nullptr;
}

// What the switching functions answer without double buffering: 1 for a pixmap, else the index of
// the buffer the record draws into.
int dgai_no_buffers(DgaRecordHead* rec) {
    // A null record answers 1 like a pixmap. A record drawing into buffer 2 of a set answers 2,
    // whatever buffer the caller asked for.
    if (!rec || rec->kind != glanthe::kWindowRecord) return 1;
    return dgai_member_of(dgai_win_record(rec));
}

}  // namespace
}  // namespace glanthe

using glanthe::dgai_drawing_into_window;
using glanthe::dgai_no_buffers;

extern "C" {

// 0 is also the failure answer of dga_db_grab, so a caller sees a pixmap or a set's buffer as a
// grab that was refused.
int dga_draw_db_grab(DgaRecordHead* record, int bufferCount, DgaDbWaitFunc wait,
                     unsigned int* retraceCounter) {
    return dgai_drawing_into_window(record) ? dga_db_grab(record, bufferCount, wait, retraceCounter)
                                            : 0;
}
int dga_draw_db_ungrab(DgaRecordHead* record) {
    return dgai_drawing_into_window(record) ? dga_db_ungrab(record) : 0;
}
// Without double buffering the callback is not run and no index is stored; the caller only learns
// the fallback answer. The read and display forms below work the same way.
int dga_draw_db_write(DgaRecordHead* record, int buffer, DgaDbCallback callback, void* data) {
    return dgai_drawing_into_window(record) ? dga_db_write(record, buffer, callback, data)
                                            : dgai_no_buffers(record);
}
int dga_draw_db_read(DgaRecordHead* record, int buffer, DgaDbCallback callback, void* data) {
    return dgai_drawing_into_window(record) ? dga_db_read(record, buffer, callback, data)
                                            : dgai_no_buffers(record);
}
int dga_draw_db_display(DgaRecordHead* record, int buffer, DgaDbCallback callback, void* data) {
    return dgai_drawing_into_window(record) ? dga_db_display(record, buffer, callback, data)
                                            : dgai_no_buffers(record);
}
// For the window the answer is a number of retraces, but otherwise it is the fallback answer, so
// the value cannot be read as an interval for every record.
int dga_draw_db_interval(DgaRecordHead* record, int milliseconds) {
    return dgai_drawing_into_window(record) ? dga_db_interval(record, milliseconds)
                                            : dgai_no_buffers(record);
}
int dga_draw_db_interval_wait(DgaRecordHead* record) {
    return dgai_drawing_into_window(record) ? dga_db_interval_wait(record)
                                            : dgai_no_buffers(record);
}
// 1 means the interval has passed, so a caller polling this does not keep waiting on a drawable
// that has no pacing.
int dga_draw_db_interval_check(DgaRecordHead* record) {
    return dgai_drawing_into_window(record) ? dga_db_interval_check(record) : 1;
}
// -1 cannot be a buffer index, and it is what dga_db_write_inquire answers for a null window too.
int dga_draw_db_write_inquire(DgaRecordHead* record) {
    return dgai_drawing_into_window(record) ? dga_db_write_inquire(record) : -1;
}
int dga_draw_db_read_inquire(DgaRecordHead* record) {
    return dgai_drawing_into_window(record) ? dga_db_read_inquire(record) : -1;
}
int dga_draw_db_display_inquire(DgaRecordHead* record) {
    return dgai_drawing_into_window(record) ? dga_db_display_inquire(record) : -1;
}
// Reports the display as done without calling the function, so a caller waiting on a pixmap or a
// set's buffer goes on.
int dga_draw_db_display_done(DgaRecordHead* record, int wait, DgaDbDoneFunc done) {
    return dgai_drawing_into_window(record) ? dga_db_display_done(record, wait, done) : 1;
}
void* dga_draw_db_dbinfop(DgaRecordHead* record) {
    return dgai_drawing_into_window(record) ? dga_win_dbinfop(record) : nullptr;
}
}
