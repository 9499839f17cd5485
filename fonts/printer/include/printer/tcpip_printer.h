// TCPIPPrinter: a read and write stream over a raw TCP connection to a PostScript printer. It
// finds out once per printer whether the printer ends each reply with Ctrl-D, and otherwise
// installs an error handler that prints an end marker, so that the end of every reply is known.
#ifndef TESSMER_PRINTER_TCPIP_PRINTER_H
#define TESSMER_PRINTER_TCPIP_PRINTER_H

#include <netinet/in.h>

#include <memory>
#include <mutex>

#include "base/string.h"
#include "stream/data_stream.h"

namespace tessmer {

// Errors raised (BasicDataStream::error): 1 "'<name>' not found", 2 "invalid printer name",
// 3 "could not connect to the printer", 4 "error connecting to the printer", 5 "error writing to
// the socket", 6 "no data can be written after EOF", 7 "error reading from the printer socket",
// 8 (kJobRefused) the printer's own "%%[ Error: ... ]%%" text.
class TCPIPPrinter : public RWDataStream {
  public:
    static constexpr unsigned kReceiveSize = 1000;
    static constexpr int kJobRefused = 8;

    // Connects and takes the Ctrl-D flag from the one-printer cache, or probes the printer.
    TCPIPPrinter(const char* name, int port, int attempts);
    // Connects with the Ctrl-D flag given; no probe, the cache is left alone.
    TCPIPPrinter(bool ctrlD, const char* name, int port, int attempts);
    TCPIPPrinter(const TCPIPPrinter&) = delete;
    TCPIPPrinter& operator=(const TCPIPPrinter&) = delete;
    // Closing the connection ends the last job on the printer.
    ~TCPIPPrinter() override;

    // The next byte of the printer's reply, or -1 once the reply has ended.
    int read() override { return ReadPrim(true); }
    int peek() override { return ReadPrim(false); }
    void write(unsigned char c) override;
    void write(const unsigned char* data, unsigned length) override;
    // Ends the job (endJob), then opens a new connection to the same printer.
    void reopen() override;
    // Ends the job written so far: shuts the connection down for writing and reads the printer's
    // answer until the printer closes the connection, within the idle wait (else error 7). An
    // answer holding "%%[ Error: ... ]%%" raises error 8 with that text (at most 1,023 bytes).
    // Nothing can be written or read afterwards, until reopen.
    void endJob();

    // Sends the end of job that suits the printer, once.
    void writeeof();
    void terminate();
    bool CtrlDSupported() const { return ctrlD_; }

    // The first position i where pattern and data agree over the shorter of the pattern and the
    // rest of the data: i + 1 when the whole pattern matched, minus the count compared when the
    // data ended first; 0 when no position agrees.
    static int MatchString(const char* data, int length, const char* pattern, int patternLength);

  protected:
    // The waits of a connection, process-wide; tests shorten them before they connect.
    struct Timing {
        // How long the probe waits for the printer's answer; no answer means no Ctrl-D.
        int probeWaitMs = 5000;
        // How long a read or write may wait for the printer before it fails (error 7 or 5).
        int idleWaitMs = 300000;
        // The pauses after a probe (1 s) and after a connection attempt already in progress
        // (180 s).
        void (*delay)(unsigned seconds) = nullptr;
    };
    static Timing& timing();

    // A connection over a socket that is already connected (a socket pair in the tests); it
    // sends nothing and cannot be reopened.
    TCPIPPrinter(bool ctrlD, int connectedSocket);

    // The printer probed last and its answer.
    static std::mutex CtrlDMutex;
    static string NameCached;
    static bool CtrlDCached;

  private:
    // init, then the Ctrl-D flag (by the cache or a probe when asked), then the error handler.
    void open(const char* name, int port, bool probe);
    void probeOrRecall();
    void init(const char* name, int port);
    void connect();
    bool ProbeCtrlD();
    void NextBlockCtrlD();
    void NextBlockNoCtrlD();
    int ReadPrim(bool consume);
    // One system read into the receive buffer; false (and the end flag set) when the reply ends
    // there.
    bool receiveBlock();
    void sendAll(const unsigned char* data, size_t length);
    void sendText(const char* text);
    void setIdleWait();
    void pause(unsigned seconds);

    int socket_ = -1;
    sockaddr_in address_{};
    string name_;
    int attempts_ = 0;
    bool ctrlD_ = false;
    bool endWritten_ = false;
    bool endRead_ = false;
    std::unique_ptr<unsigned char[]> receive_;
    unsigned readPos_ = 0;
    unsigned receiveSize_ = kReceiveSize;
    unsigned received_ = 0;
    unsigned carry_ = 0;
};

}  // namespace tessmer

#endif
