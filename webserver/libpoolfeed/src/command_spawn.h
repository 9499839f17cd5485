// Starting the load balancer's commands: no shell, a clean signal state, no inherited
// descriptors beyond 0 to 2, and the children reaped by the thread that started them.
#ifndef VQ_COMMAND_SPAWN_H
#define VQ_COMMAND_SPAWN_H

#include <sys/types.h>

#include <string>
#include <vector>

// The argument vector: program, the first argument when not empty, then args split at every
// ' ' (consecutive spaces give empty arguments); at most kMaxCommandArgs entries.
constexpr size_t kMaxCommandArgs = 1023;
std::vector<std::string> commandVector(const std::string& program, const std::string& first,
                                       const std::string& args);

class CommandSpawner {
  public:
    // Starts the command and returns at once; a failure is reported on standard error.
    void start(const std::string& program, const std::string& first, const std::string& args);
    // Collects the exit of every child started here that has ended; never waits.
    void reap();
    size_t running() const { return children_.size(); }

  private:
    std::vector<pid_t> children_;
};

#endif
