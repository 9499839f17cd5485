// Connects to a PostScript printer by name and port and prints what the property query job
// answers: the interpreter, memory, disks, fonts and resources of the printer, ended by "###".
#include <cstdio>
#include <cstdlib>

#include "printer/printer_jobs.h"
#include "printer/tcpip_printer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s printer port\n", argv[0]);
        return 2;
    }
    try {
        tessmer::TCPIPPrinter printer(argv[1], std::atoi(argv[2]), 3);
        tessmer::string reply = tessmer::GetProperties(&printer, nullptr);
        std::printf("%s\n", reply.c_str());
    } catch (const tessmer::BasicDataStream::error& e) {
        std::fprintf(stderr, "printer error %d: %s\n", e.code(), e.message().c_str());
        return 1;
    }
    return 0;
}
