// What the printer tests share: the loopback printer (fake_printer.py) started on a free port and
// stopped with the test, the connection's test seams (waits, the probe cache, a connection over a
// socket pair), and running a step in a child process.
#ifndef TESSMER_TESTS_PRINTER_TEST_SUPPORT_H
#define TESSMER_TESTS_PRINTER_TEST_SUPPORT_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "printer/tcpip_printer.h"
#include "vqtest/peer_process.h"
#include "vqtest/temp_dir.h"

namespace tessmer_test {

// One loopback printer: mode "ctrl-d", "marker" or "gs", with the script's options. The
// constructor fails the test (and throws) when the printer does not start.
class FakePrinter {
  public:
    explicit FakePrinter(const std::string& mode, const std::vector<std::string>& options = {},
                         const std::string& host = "127.0.0.1");
    FakePrinter(const FakePrinter&) = delete;
    FakePrinter& operator=(const FakePrinter&) = delete;

    int port() const { return port_; }
    const std::string& host() const { return host_; }
    const std::string& record() const { return dir_.path(); }
    // Ghostscript's working folder, the printer's disk.
    std::string disk(const std::string& relative = "") const;
    // How many connections have been accepted so far.
    int connections() const;
    // Waits (bounded) until connection n has ended, then gives every byte the client sent on it.
    std::string connection(int n) const;
    // Waits (bounded) until connection n has ended; false when it did not.
    bool waitEnded(int n) const;
    // A file of the record folder ("conn-1.exit", "conn-1-1.pgm", ...).
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Stops the printer now; its connections break.
    void stop();

  private:
    vqtest::TempDir dir_;
    std::string host_;
    vqtest::PeerProcess process_;
    int port_ = -1;
};

// The connection's protected seams, reached from a derived class.
struct PrinterSeams : tessmer::TCPIPPrinter {
    static void forgetProbe();
    // Shortens the waits of every connection made afterwards; the pauses are recorded instead
    // of slept.
    static void quickWaits(int probeWaitMs = 5000, int idleWaitMs = 300000);
    static void defaultWaits();
    static std::vector<unsigned> pauses();
};

// A connection over one end of a socket pair (which it closes).
class PairPrinter : public tessmer::TCPIPPrinter {
  public:
    PairPrinter(bool ctrlD, int socket) : TCPIPPrinter(ctrlD, socket) {}
};

// Runs step in a forked child and gives back what it returned, or a text saying how it failed.
std::string inChild(const std::function<std::string()>& step);

// Everything read from the stream up to its end (-1).
std::string readAll(tessmer::RODataStream& s);

// A CIDFont resource of the given name: the usual header lines, then binaryBytes bytes of every
// value after StartData.
std::string cidFontFixture(const std::string& name, size_t binaryBytes);

// Sends a job on a connection of its own to a Ctrl-D printer and gives what the printer received
// after the connection's "%!\n".
class JobRecorder {
  public:
    JobRecorder() : printer_("ctrl-d") {}
    template <typename Job>
    std::string record(Job job) {
        {
            tessmer::TCPIPPrinter p(true, "127.0.0.1", printer_.port(), 1);
            job(p);
        }
        std::string all = printer_.connection(++used_);
        return all.compare(0, 3, "%!\n") == 0 ? all.substr(3) : "(no %!) " + all;
    }
    FakePrinter& printer() { return printer_; }
    // Connections made so far (a job may reopen its connection).
    int used() const { return used_; }
    void skip(int n) { used_ += n; }

  private:
    FakePrinter printer_;
    int used_ = 0;
};

// The percentages a job reported, collected through progress().
std::vector<int>& progressSeen();
void progress(int percent);

}  // namespace tessmer_test

#endif
