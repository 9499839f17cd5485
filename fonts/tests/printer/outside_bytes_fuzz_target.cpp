// libFuzzer target for the bytes the library takes from outside: arbitrary bytes are read as a
// PFB font (text or error 1, nothing else), encoded as ASCII85 (decoding gives them back, in lines
// of at most 64 characters), and, cut into blocks, read as a printer's reply (it ends in the block
// where the first end marker completes). Built in the fuzz tree (vq_add_fuzz_test).
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "printer/tcpip_printer.h"
#include "stream/ascii85_encoder.h"
#include "stream/binary_to_ascii.h"
#include "stream/memory_reader.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

class PairPrinter : public tessmer::TCPIPPrinter {
  public:
    explicit PairPrinter(int socket) : TCPIPPrinter(false, socket) {}
};

void readAsPfb(std::string bytes) {
    tessmer::MemoryReader source(reinterpret_cast<unsigned char*>(&bytes[0]),
                                 static_cast<unsigned>(bytes.size()));
    tessmer::BinaryToAscii text(&source);
    try {
        while (text.read() != -1) {
        }
    } catch (const tessmer::BasicDataStream::error& e) {
        check(e.code() == 1);
    }
}

std::string decodeAscii85(const std::string& text) {
    std::string out;
    uint64_t group = 0;
    int n = 0;
    for (char c : text) {
        if (c == '\n') continue;
        if (c == '~') break;
        if (c == 'z') {
            check(n == 0);
            out.append(4, '\0');
            continue;
        }
        check(c >= '!' && c <= 'u');
        group = group * 85 + static_cast<uint64_t>(c - '!');
        if (++n == 5) {
            check(group <= 0xFFFFFFFFu);
            for (int i = 3; i >= 0; --i) out += static_cast<char>((group >> (8 * i)) & 0xFF);
            group = 0;
            n = 0;
        }
    }
    if (n > 0) {
        check(n >= 2);
        for (int i = n; i < 5; ++i) group = group * 85 + 84;
        for (int i = 3; i >= 5 - n; --i) out += static_cast<char>((group >> (8 * i)) & 0xFF);
    }
    return out;
}

void encodeAscii85(std::string bytes) {
    tessmer::MemoryReader source(reinterpret_cast<unsigned char*>(&bytes[0]),
                                 static_cast<unsigned>(bytes.size()));
    tessmer::Ascii85Encoder encoder(&source);
    std::string text;
    for (int c; (c = encoder.read()) != -1;) text += static_cast<char>(c);
    check(text.size() >= 3 && text.compare(text.size() - 3, 3, "~>\n") == 0);
    size_t column = 0;
    for (size_t i = 0; i + 3 < text.size(); ++i) {
        column = text[i] == '\n' ? 0 : column + 1;
        check(column <= 64);
    }
    check(decodeAscii85(text) == bytes);
}

void readAsReply(const std::string& bytes) {
    // Block lengths from 1 to 8 taken from the bytes themselves, each packet one read.
    std::vector<std::string> blocks;
    std::vector<size_t> ends;
    size_t at = 0;
    for (size_t k = 0; at < bytes.size(); ++k) {
        size_t n = 1 + static_cast<unsigned char>(bytes[k % bytes.size()]) % 8;
        blocks.push_back(bytes.substr(at, n));
        at = std::min(at + n, bytes.size());
        ends.push_back(at);
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return;
    // Many small packets do not all fit in the socket's buffer: they are sent while the reply is
    // read, until the reader closes its end once the reply has ended.
    std::thread writer([&] {
        for (const std::string& b : blocks)
            if (send(sv[1], b.data(), b.size(), MSG_NOSIGNAL) < 0) break;
        shutdown(sv[1], SHUT_WR);
    });
    std::string delivered;
    {
        PairPrinter p(sv[0]);
        for (int c; (c = p.read()) != -1;) delivered += static_cast<char>(c);
        check(p.read() == -1);
    }
    writer.join();
    close(sv[1]);
    std::string expected = bytes;
    size_t found = bytes.find("<-eof->");
    if (found != std::string::npos) {
        for (size_t end : ends) {
            if (end > found + 6) {
                expected = bytes.substr(0, end);
                break;
            }
        }
    }
    check(delivered == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    readAsPfb(bytes);
    encodeAscii85(bytes);
    // A reply of a kilobyte shows every case of the end marker.
    readAsReply(bytes.substr(0, 1024));
    return 0;
}
