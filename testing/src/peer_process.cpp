// Background peer processes with their standard output (and optionally input) in pipes.
#include "vqtest/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace vqtest {

// Starts a program with fork and execv and keeps the parent's pipe ends and the process id as the
// object's state. Callers talk to the peer through readLine and write, then either let it run out
// with finish, watch it with ended, or cut it short with stop, which the destructor calls too.
// Whichever of these reaps the process sets pid_ to -1, so the others do not wait for it or signal
// it again.
PeerProcess::PeerProcess(const std::vector<std::string>& argv, bool withInput)
    : PeerProcess(argv, ProgramOptions(), withInput) {}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const ProgramOptions& options,
                         bool withInput) {
    int out[2];
    int in[2] = {-1, -1};
    if (argv.empty() || pipe2(out, O_CLOEXEC) != 0) return;
    if (withInput && pipe2(in, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A test program that dies (a crash, a time-out) takes its peers with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The copy made by dup2 lacks the close-on-exec flag, so it survives execv while the
        // pipe's own descriptors close.
        dup2(out[1], 1);
        if (!options.outputFile.empty()) {
            int file =
                open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (file < 0) _exit(127);
            // Replaces the pipe on standard output, so the parent then reads end of file instead
            // of the peer's text.
            dup2(file, 1);
            dup2(file, 2);
        }
        if (withInput) dup2(in[0], 0);
        if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) _exit(127);
        for (const auto& [name, value] : options.environment) {
            if (value != nullptr) {
                setenv(name.c_str(), value, 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        execv(args[0], args.data());
        // Reached only when execv failed; _exit leaves the parent's exit handlers and copied
        // buffers alone.
        _exit(127);
    }
    // While the parent held this write end, reading the output could never reach end of file.
    close(out[1]);
    if (withInput) close(in[0]);
    if (pid_ < 0) {
        close(out[0]);
        if (withInput) close(in[1]);
        return;
    }
    out_ = out[0];
    in_ = in[1];
}

PeerProcess::~PeerProcess() {
    stop();
}

std::string PeerProcess::readLine(int waitMs) {
    std::string line;
    pollfd p{out_, POLLIN, 0};
    char c;
    // The wait applies to each byte, not to the whole line. Reading single bytes leaves what
    // follows the newline in the pipe for the next call or finish. A time-out or end of output
    // returns what has come so far, so an empty result may also be an empty line.
    while (out_ >= 0 && poll(&p, 1, waitMs) == 1 && ::read(out_, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

bool PeerProcess::write(const std::string& bytes) {
    size_t done = 0;
    while (in_ >= 0 && done < bytes.size()) {
        ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return in_ >= 0;
}

void PeerProcess::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

std::string PeerProcess::finish() {
    // A peer that reads until its input ends would otherwise keep running, and the read below
    // would wait for it.
    closeInput();
    std::string rest;
    if (out_ >= 0) {
        char buf[512];
        ssize_t n;
        while ((n = ::read(out_, buf, sizeof buf)) > 0) rest.append(buf, static_cast<size_t>(n));
        close(out_);
        out_ = -1;
    }
    if (pid_ > 0) {
        int raw = 0;
        if (waitpid(pid_, &raw, 0) == pid_ && WIFEXITED(raw)) status_ = WEXITSTATUS(raw);
        pid_ = -1;
    }
    return rest;
}

bool PeerProcess::ended(int waitMs) {
    const timespec pause{0, 10 * 1000 * 1000};
    // Checks every 10 ms without blocking: with waitMs 100 it looks at 0, 10 and so on up to 100,
    // then gives up. A peer already reaped gives true at once.
    for (int waited = 0; pid_ > 0; waited += 10) {
        int raw = 0;
        pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            pid_ = -1;
        } else if (done < 0 || waited >= waitMs) {
            return false;
        } else {
            nanosleep(&pause, nullptr);
        }
    }
    return true;
}

bool PeerProcess::signal(int sig) {
    // The check matters because kill with -1 would signal every process it may reach.
    return pid_ > 0 && kill(pid_, sig) == 0;
}

void PeerProcess::stop() {
    closeInput();
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
}

}  // namespace vqtest
