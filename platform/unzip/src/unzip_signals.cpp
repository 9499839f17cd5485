// Signal dispositions while UzpAltMain runs: the caller's interrupt handler, or the layer's own,
// for SIGINT, SIGTERM, SIGBUS and SIGSEGV; the earlier dispositions come back when the call ends.
// The layer's own handler only raises a flag for SIGINT and SIGTERM (the loop then stops with 80);
// a fault cannot be survived, so SIGBUS and SIGSEGV write a line and end with 3 as unzip does.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "unzip_internal.h"

namespace vqunzip {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGBUS, SIGSEGV};
volatile sig_atomic_t gInterrupted = 0;

void writeText(const char* text) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void ownHandler(int sig) {
    if (sig == SIGBUS) {
        writeText("\nerror:  bus error while extracting; archive probably corrupt\n");
        _exit(UZP_BADERR);
    }
    if (sig == SIGSEGV) {
        writeText("\nerror:  segmentation violation while extracting; archive probably corrupt\n");
        _exit(UZP_BADERR);
    }
    gInterrupted = 1;
}

}  // namespace

SignalScope::SignalScope(UzpSignalFn* handler) {
    gInterrupted = 0;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler != nullptr ? handler : ownHandler;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < 4; ++i) sigaction(kSignals[i], &sa, &saved_[i]);
}

SignalScope::~SignalScope() {
    for (size_t i = 0; i < 4; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
}

bool SignalScope::interrupted() {
    return gInterrupted != 0;
}

}  // namespace vqunzip
