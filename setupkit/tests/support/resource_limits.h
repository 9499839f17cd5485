// Limits a child of vqtest::runInChild puts on itself so that the disk or the descriptors run out
// where a test wants them to: a file-size limit stands for a full disk on any file system (or,
// with its signal left to end the process, for a kill at that very write), and a descriptor
// limit for a machine with none left.
#ifndef VQ_SETUPKIT_TESTS_RESOURCE_LIMITS_H
#define VQ_SETUPKIT_TESTS_RESOURCE_LIMITS_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

namespace kittest {

// Files may grow to `bytes`: a write beyond fails with EFBIG, or with killed the process ends
// there by SIGXFSZ (without a core).
inline void limitFileSize(rlim_t bytes, bool killed = false) {
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
    const struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Leaves `count` descriptors free (the lowest free numbers); the one open after them fails with
// EMFILE.
inline void leaveDescriptors(int count) {
    rlim_t limit = 0;
    for (int seen = 0;; ++limit) {
        if (fcntl(static_cast<int>(limit), F_GETFD) != -1) continue;
        if (seen == count) break;
        ++seen;
    }
    const struct rlimit descriptors = {limit, limit};
    setrlimit(RLIMIT_NOFILE, &descriptors);
}

}  // namespace kittest

#endif
