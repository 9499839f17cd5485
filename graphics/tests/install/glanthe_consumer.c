/* Built against the installed libglanthe through pkg-config only: the header compiles as C, the
 * library links and answers without a display (nothing is grabbed before a server grants it). */
#include <errno.h>
#include <glanthe.h>
#include <stdio.h>

int main(void) {
    if (_dga_client_version != -1 || dgaThreaded != 1) return 1;
    dga_init_version(1);
    if (_dga_client_version != 1) return 1;
    if (dga_win_grab(-1, 0x7ffffffe) != NULL) return 1; /* no page published for this token */
    if (dga_cm_grab(-1, 0x7ffffffe) != NULL) return 1;
    errno = 0;
    if (_dga_winlockdt(NULL, NULL) != -1 || errno != EINVAL) return 1; /* device never opened */
    DgaRecordHead head = {0};
    volatile uint32_t counter = 0;
    head.change_counter = &counter;
    dga_record_lock(&head); /* no lock pages: only the depth changes */
    if (head.lock_depth != 1) return 1;
    dga_record_unlock(&head);
    puts("glanthe consumer: ok");
    return head.lock_depth;
}
