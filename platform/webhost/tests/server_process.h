// vq-httpd as a child process of a test: configuration in the test's folder, port 0, the port
// read from the port file, stopped by a signal to its process id. A server that does not start
// fails the test.
#ifndef VQ_WEBHOST_SERVER_PROCESS_H
#define VQ_WEBHOST_SERVER_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "vqtest/files.h"

namespace vqtest {

class ServerProcess {
  public:
    // The configuration text is written to <folder>/vq-httpd.conf; it should name "PortFile port"
    // and "ErrorLog errors" (relative to the folder).
    ServerProcess(const std::string& folder, const std::string& config) : folder_(folder) {
        writeFile(folder_ + "/vq-httpd.conf", config);
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server and waits for its port file; "" or why it did not start.
    std::string start() {
        std::string conf = folder_ + "/vq-httpd.conf", out = folder_ + "/stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        char* argv[] = {const_cast<char*>(VQ_PROGRAM_VQ_HTTPD), const_cast<char*>("-c"), &conf[0],
                        nullptr};
        int rc = posix_spawn(&pid_, VQ_PROGRAM_VQ_HTTPD, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            return "cannot run " VQ_PROGRAM_VQ_HTTPD;
        }
        for (int i = 0; i < 600; ++i) {
            std::string text = readFile(folder_ + "/port");
            if (!text.empty() && text.back() == '\n') {
                port_ = std::stoi(text);
                return "";
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return "vq-httpd ended at start-up: " + readFile(out) +
                       readFile(folder_ + "/errors");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "vq-httpd wrote no port file";
    }

    // Sends the signal; for SIGTERM/SIGINT waits for the end and returns the exit status
    // (-1 when it did not exit normally, -2 when it did not end within a minute).
    int signal(int sig) {
        if (pid_ <= 0) return exitStatus_;
        kill(pid_, sig);
        if (sig == SIGHUP) return 0;
        for (int i = 0; i < 1200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exitStatus_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -2;
    }

    // Waits (up to a minute) until the error log holds the text; true when it does.
    bool waitForLog(const std::string& text) const {
        for (int i = 0; i < 1200; ++i) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string log() const { return readFile(folder_ + "/errors"); }
    std::string output() const { return readFile(folder_ + "/stderr.txt"); }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exitStatus_ = -1;
};

}  // namespace vqtest

#endif
