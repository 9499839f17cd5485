// vq-httpd as a child process of a test: configuration in the test's folder, port 0, the port
// read from the port file; a peer process (vqtest::PeerProcess), so it is stopped when the object
// goes or the test program dies. A server that does not start fails the test.
#ifndef VQ_WEBHOST_SERVER_PROCESS_H
#define VQ_WEBHOST_SERVER_PROCESS_H

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "vqtest/files.h"
#include "vqtest/peer_process.h"

namespace vqtest {

class ServerProcess {
  public:
    // The configuration text is written to <folder>/vq-httpd.conf; it should name "PortFile port"
    // and "ErrorLog errors" (relative to the folder).
    ServerProcess(const std::string& folder, const std::string& config) : folder_(folder) {
        writeFile(folder_ + "/vq-httpd.conf", config);
    }
    // A server the test left running is killed: its orderly end is not what the test looked at.
    ~ServerProcess() {
        if (peer_) peer_->signal(SIGKILL);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server and waits for its port file; "" or why it did not start.
    std::string start() {
        ProgramOptions options;
        options.outputFile = folder_ + "/stderr.txt";
        peer_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{VQ_PROGRAM_VQ_HTTPD, "-c", folder_ + "/vq-httpd.conf"},
            options);
        if (!peer_->started()) return "cannot run " VQ_PROGRAM_VQ_HTTPD;
        for (int i = 0; i < 600; ++i) {
            std::string text = readFile(folder_ + "/port");
            if (!text.empty() && text.back() == '\n') {
                port_ = std::stoi(text);
                return "";
            }
            if (peer_->ended()) {
                return "vq-httpd ended at start-up: " + output() + readFile(folder_ + "/errors");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "vq-httpd wrote no port file";
    }

    // Sends the signal; for SIGTERM/SIGINT waits for the end and returns the exit status
    // (-1 when it did not exit normally, -2 when it did not end within a minute).
    int signal(int sig) {
        if (!peer_ || peer_->ended()) return peer_ ? peer_->status() : -1;
        peer_->signal(sig);
        if (sig == SIGHUP) return 0;
        return peer_->ended(60000) ? peer_->status() : -2;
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
    pid_t pid() const { return peer_ ? peer_->pid() : -1; }

  private:
    std::string folder_;
    std::unique_ptr<PeerProcess> peer_;
    int port_ = 0;
};

}  // namespace vqtest

#endif
