// The interrupt handler of the run: it puts the terminal back (modes and normal screen), says why
// the installation ends and removes the temporary answer file (it holds the administrator's
// password), using only calls that are safe inside a signal handler; and the same removal for
// exits that do not come back through main.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "installer.h"
#include "setupkit/product.h"
#include "setupkit/terminal_screen.h"

namespace {

char answerFilePath[4096];

void writeAll(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

}  // namespace

void rememberAnswerFileForSignals(const char* path) {
    size_t n = path != nullptr ? std::strlen(path) : 0;
    if (n >= sizeof answerFilePath) n = 0;  // too long to keep: nothing is removed by mistake
    std::memcpy(answerFilePath, path != nullptr ? path : "", n);
    answerFilePath[n] = '\0';
}

void removeRememberedAnswerFile() {
    if (answerFilePath[0] != '\0') unlink(answerFilePath);
}

extern "C" void signalHandler(int sig) {
    // First the terminal: a message written on the alternate screen would go with it.
    w_restore_terminal();
    char message[64];
    const char head[] = "\nInterrupt [";
    const char tail[] = "]. Installation aborts.\n";
    size_t at = 0;
    std::memcpy(message, head, sizeof head - 1);
    at += sizeof head - 1;
    char digits[12];
    int nd = 0;
    unsigned value = sig < 0 ? 0u : static_cast<unsigned>(sig);
    do {
        digits[nd++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && nd < 11);
    while (nd > 0) message[at++] = digits[--nd];
    std::memcpy(message + at, tail, sizeof tail - 1);
    at += sizeof tail - 1;
    writeAll(message, at);
    removeRememberedAnswerFile();
    _exit(2);
}

void initSignalHandler() {
    w_save_terminal();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    // A killed or hung-up run must not leave the answer file behind either, nor one ended by
    // Control-\ or by a reader of its output that went away. SIGPIPE is caught rather than
    // ignored: the pages and messages are written in many places that do not check their writes,
    // and an ignored SIGPIPE would be inherited by the product programs, a caught one is not.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &action, nullptr);
    Product::setUnzipSigHandler(signalHandler);
}
