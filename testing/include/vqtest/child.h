// Runs a step of a test in a forked child, for code that ends the process (a signal handler, a
// fatal error) or changes it for good (a namespace, a seccomp filter), and gives back its exit
// status and what it printed.
#ifndef VQTEST_CHILD_H
#define VQTEST_CHILD_H

#include <sys/types.h>

#include <functional>
#include <string>

namespace vqtest {

struct ChildResult {
    int status = -1;  // exit code; -1 when it did not exit (a signal) or could not be started
    std::string out;  // its standard output
};

// Runs fn in a child whose standard output goes to a pipe. A child whose fn returns flushes its
// standard output and ends with status 0. whileRunning, when given, is called with the child's
// process id before its output is read (to send it signals).
ChildResult runInChild(const std::function<void()>& fn,
                       const std::function<void(pid_t)>& whileRunning = nullptr);

}  // namespace vqtest

#endif
