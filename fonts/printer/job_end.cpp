// Ending a job: the connection is shut down for writing, so that the printer sees the end of the
// job, and the printer's answer is read until the printer closes the connection. Closing with an
// answer unread would reset the connection, and a printer drops what it had not yet read of the
// job; so a job ends only here. The first PostScript error of the answer fails the job.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "printer/tcpip_printer.h"

namespace tessmer {
namespace {

const char kErrorStart[] = "%%[ Error:";
constexpr size_t kErrorStartLength = sizeof kErrorStart - 1;
const char kErrorEnd[] = "]%%";
constexpr size_t kErrorEndLength = sizeof kErrorEnd - 1;
// As much of the printer's text as a message of the natives holds.
constexpr size_t kErrorLimit = 1023;

// The first "%%[ Error: ... ]%%" of an answer that arrives in pieces.
class ErrorReport {
  public:
    void feed(const char* data, size_t n) {
        if (closed_) return;
        if (text_.empty()) {
            pending_.append(data, n);
            size_t at = pending_.find(kErrorStart);
            if (at == std::string::npos) {
                // Only a tail shorter than the opening can still begin it.
                if (pending_.size() >= kErrorStartLength)
                    pending_.erase(0, pending_.size() - (kErrorStartLength - 1));
                return;
            }
            text_ = pending_.substr(at);
            pending_.clear();
            close(0);
            return;
        }
        size_t from = text_.size() > kErrorEndLength ? text_.size() - (kErrorEndLength - 1) : 0;
        text_.append(data, n);
        close(from);
    }
    bool found() const { return !text_.empty(); }
    const std::string& text() const { return text_; }

  private:
    // Ends the text after its "]%%", or at the limit.
    void close(size_t from) {
        size_t end = text_.find(kErrorEnd, from);
        if (end != std::string::npos) {
            text_.resize(end + kErrorEndLength);
            closed_ = true;
        }
        if (text_.size() >= kErrorLimit) {
            text_.resize(kErrorLimit);
            closed_ = true;
        }
    }

    std::string pending_;
    std::string text_;
    bool closed_ = false;
};

}  // namespace

void TCPIPPrinter::endJob() {
    if (socket_ < 0) return;
    ErrorReport report;
    // Bytes of a reply that were received but not read are part of the answer.
    if (readPos_ < received_)
        report.feed(reinterpret_cast<const char*>(receive_.get()) + readPos_, received_ - readPos_);
    readPos_ = received_ = 0;
    endWritten_ = true;
    // A printer that has already closed its side answers no more; the reads below see that.
    (void)::shutdown(socket_, SHUT_WR);
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timing().idleWaitMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p{socket_, POLLIN, 0};
        int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) throw error(7, "error reading from the printer socket");
        ssize_t n = ::recv(socket_, receive_.get(), receiveSize_, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw error(7, "error reading from the printer socket");
        if (n == 0) break;
        report.feed(reinterpret_cast<const char*>(receive_.get()), static_cast<size_t>(n));
    }
    endRead_ = true;
    if (report.found()) throw error(kJobRefused, string(report.text().c_str()));
}

}  // namespace tessmer
