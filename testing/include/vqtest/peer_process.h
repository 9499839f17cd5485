// A peer process in the background (a fake server, a listener), started without a shell with its
// standard output in a pipe: the test reads the line it announces itself with (typically its
// port), later everything else it printed, and the process is stopped (SIGTERM) if it is still
// running when the object goes.
#ifndef VQTEST_PEER_PROCESS_H
#define VQTEST_PEER_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace vqtest {

class PeerProcess {
  public:
    // argv[0] is the program's path; started at once. started() tells whether it could be.
    explicit PeerProcess(const std::vector<std::string>& argv);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of its output without the line end; empty at the end of the output.
    std::string readLine();
    // Waits for it to end; returns what it printed after the lines already read.
    std::string finish();
    // Stops it with SIGTERM and waits for it.
    void stop();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace vqtest

#endif
