/* A user's first program against libpessark, for the test that runs it under the tracer: its
 * output and exit status must not change when it is traced. With --entry-errno it reports the
 * errno that libpessark found on entry, which tracing sets to 0. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "pessark.h"
#include "pessark_fake.h"

int main(int argc, char** argv) {
    static const char kKeysDir[] = "/var/pessark/keys";
    static const char kEpochText[] = "Thu Jan  1 00:00:00 1970";
    pessark_fake_set_result("certlib_keys_dir", (uintptr_t)kKeysDir);
    pessark_fake_set_result("ssh_time", 0x100000002ULL);
    pessark_fake_set_result("ssh_readable_time_string", (uintptr_t)kEpochText);

    ssh_event_loop_initialize();
    errno = 5;
    certlib_init(7, -1);
    int errno_after_init = errno;
    if (argc > 1 && strcmp(argv[1], "--entry-errno") == 0) {
        printf("entry errno %d\n", pessark_fake_last_call()->errno_on_entry);
        return 0;
    }
    pessark_fake_set_errno(9);
    SshTime now = ssh_time();
    int errno_after_time = errno;
    pessark_fake_set_errno(0);
    const char* text = ssh_readable_time_string(now, 0);
    printf("keys in %s\n", certlib_keys_dir());
    printf("time %lld is %s\n", (long long)now, text);
    printf("errno %d after certlib_init, %d after ssh_time\n", errno_after_init, errno_after_time);
    ssh_event_loop_uninitialize();
    return 3;
}
