// Connections on several threads at once share only the probe cache: each must get its own
// printer's convention however the probes and cache updates of the others interleave.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "printer/printer_jobs.h"
#include "printer/tcpip_printer.h"
#include "printer_test_support.h"

namespace {

using tessmer::TCPIPPrinter;
using tessmer_test::FakePrinter;
using tessmer_test::PrinterSeams;

// Eight threads make six connections each, switching between two loopback printers that differ in
// convention and reply, so an answer taken from the wrong printer shows. The probe cache is
// emptied and the waits are shortened before the threads start, and the default waits come back
// only after the joins, because connections share these settings.
TEST(FontsPrinterThreads, ConnectionsOnManyThreadsEachKnowTheirPrintersConvention) {
    PrinterSeams::forgetProbe();
    PrinterSeams::quickWaits();
    FakePrinter ctrlD("ctrl-d", {"--props", "one###"});
    FakePrinter marker("marker", {"--props", "two###"}, "127.0.0.2");
    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    // Sized beforehand, with each worker writing only its own element, so no lock is needed; the
    // main thread reads them after the joins.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            try {
                for (int r = 0; r < kRounds; ++r) {
                    // Even threads begin with the Ctrl-D printer and odd ones with the marker
                    // printer, so both can be probed at once.
                    bool first = (t + r) % 2 == 0;
                    const FakePrinter& printer = first ? ctrlD : marker;
                    TCPIPPrinter p(printer.host().c_str(), printer.port(), 3);
                    if (p.CtrlDSupported() != first) failures[t] += "wrong convention; ";
                    std::string reply = tessmer::GetProperties(&p, nullptr).c_str();
                    if (reply != (first ? "one###" : "two###")) failures[t] += reply + "; ";
                }
            } catch (const tessmer::BasicDataStream::error& e) {
                failures[t] += std::string("error ") + e.message().c_str();
            }
        });
    }
    for (auto& w : workers) w.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
    PrinterSeams::defaultWaits();
}

}  // namespace
