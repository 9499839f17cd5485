// A peer process in the background (a fake server, a listener, a program the test interrupts),
// started without a shell with its standard output in a pipe (and, when asked, its standard input
// too), optionally in another folder with environment changes: the test reads the line it
// announces itself with (typically its port), may send it a signal, later reads everything else
// it printed and its exit status, and the process is stopped (SIGTERM) if it is still running when
// the object goes or when the test program dies. A peer whose output goes to a file instead
// (ProgramOptions::outputFile, a server) announces nothing; the test watches what it writes.
#ifndef VQTEST_PEER_PROCESS_H
#define VQTEST_PEER_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "vqtest/program.h"

namespace vqtest {

class PeerProcess {
  public:
    // How long readLine waits for more output by default: a peer that never prints what the test
    // waits for fails the test instead of hanging it.
    static constexpr int kLineWaitMs = 30000;

    // argv[0] is the program's path; started at once. started() tells whether it could be. With
    // withInput the test writes the peer's standard input (write, closeInput); without, the peer
    // inherits the test's.
    explicit PeerProcess(const std::vector<std::string>& argv, bool withInput = false);
    // The same in options.workdir with options.environment applied and its output where
    // options.outputFile says (options.input is not used).
    PeerProcess(const std::vector<std::string>& argv, const ProgramOptions& options,
                bool withInput = false);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Its process id while it runs (or has not been waited for), otherwise -1.
    pid_t pid() const { return pid_; }
    // Whether it has ended, waiting up to waitMs for that; once it has, status() holds its exit
    // code. True for a peer that never started.
    bool ended(int waitMs = 0);
    // The next line of its output without the line end; empty at the end of the output or when
    // nothing more came for waitMs.
    std::string readLine(int waitMs = kLineWaitMs);
    // Writes to its standard input; false when that is not open or the write failed.
    bool write(const std::string& bytes);
    // Closes its standard input, so a peer that reads it to the end goes on to finish.
    void closeInput();
    // Sends it a signal while it runs; false when it is not running.
    bool signal(int sig);
    // Waits for it to end; returns what it printed after the lines already read.
    std::string finish();
    // After finish(): its exit code, or -1 when it did not exit (a signal ended it).
    int status() const { return status_; }
    // Stops it with SIGTERM and waits for it.
    void stop();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    int status_ = -1;
};

}  // namespace vqtest

#endif
