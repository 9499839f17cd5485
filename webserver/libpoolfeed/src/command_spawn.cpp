// Runs the load balancer's commands with posix_spawnp: the vector goes to the program as it is,
// so nothing in it is read by a shell.
#include "command_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

std::vector<std::string> commandVector(const std::string& program, const std::string& first,
                                       const std::string& args) {
    std::vector<std::string> argv{program};
    if (!first.empty()) argv.push_back(first);
    size_t start = 0;
    for (;;) {
        if (argv.size() >= kMaxCommandArgs) break;
        size_t space = args.find(' ', start);
        argv.push_back(
            args.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return argv;
}

void CommandSpawner::start(const std::string& program, const std::string& first,
                           const std::string& args) {
    std::vector<std::string> words = commandVector(program, first, args);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    // The server blocks and handles signals its own way; the command starts from a clean state.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Listening and client sockets stay in the server.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "resonate-spawn could not exec process: %s\n", std::strerror(rc));
        return;
    }
    children_.push_back(pid);
}

void CommandSpawner::reap() {
    for (size_t i = 0; i < children_.size();) {
        int status = 0;
        pid_t r = waitpid(children_[i], &status, WNOHANG);
        if (r == children_[i] || (r < 0 && errno == ECHILD)) {
            children_[i] = children_.back();
            children_.pop_back();
        } else {
            ++i;
        }
    }
}
