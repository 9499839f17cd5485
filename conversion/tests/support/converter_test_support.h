// Helpers shared by the converter tests: run a converter on a byte string, turn UCS-2 text into
// bytes and back, and fetch a peer's answer (a Python script of tests/peers, or glibc iconv).
#ifndef VQ_CONVERSION_TESTS_CONVERTER_TEST_SUPPORT_H
#define VQ_CONVERSION_TESTS_CONVERTER_TEST_SUPPORT_H

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "t_encoding_converter.h"
#include "vqtest/command.h"

using Bytes = std::string;
using Units = std::u16string;

struct ConverterDeleter {
    void operator()(TEncodingConverter* c) const { ReleaseEncodingConverter(c); }
};
using ConverterPtr = std::unique_ptr<TEncodingConverter, ConverterDeleter>;

struct Conversion {
    long status = 0;
    unsigned written = 0;
    unsigned used = 0;
    Bytes output;      // the bytes written (without the terminator)
    Bytes terminator;  // the bytes that followed, up to the room given (to check terminators)
};

// Converts with a target of exactly `room` bytes (default: the converter's own sizing rule), as one
// whole text: a complete conversion is ended with finish().
inline Conversion convertWith(TEncodingConverter* converter, const Bytes& input, long room = -1) {
    unsigned size = 0;
    converter->TargetBufferSize(reinterpret_cast<const unsigned char*>(input.data()),
                                static_cast<unsigned>(input.size()), &size);
    if (room >= 0) size = static_cast<unsigned>(room);
    // Poison the target so a missing terminator shows; keep at least one byte to point at.
    std::vector<unsigned char> target(size + 1, 0xEE);
    Bytes source = input;
    Conversion c;
    c.status = converter->Convert(target.data(), &c.written, size,
                                  reinterpret_cast<const unsigned char*>(source.data()),
                                  static_cast<unsigned>(source.size()), &c.used);
    // The input is the whole text: a complete conversion ends it, as a one-shot caller does.
    if (c.status == kNlsOk && c.written < size) {
        unsigned tail = 0;
        c.status = converter->finish(target.data() + c.written, &tail, size - c.written);
        c.written += tail;
    }
    c.output.assign(reinterpret_cast<const char*>(target.data()), c.written);
    c.terminator.assign(reinterpret_cast<const char*>(target.data()) + c.written, size - c.written);
    return c;
}

inline Bytes unitsToBytes(const Units& units) {
    Bytes bytes(units.size() * 2, '\0');
    std::memcpy(&bytes[0], units.data(), bytes.size());
    return bytes;
}

inline Units bytesToUnits(const Bytes& bytes) {
    Units units(bytes.size() / 2, u'\0');
    std::memcpy(&units[0], bytes.data(), units.size() * 2);
    return units;
}

inline Bytes spacedHex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    Bytes out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        out += ' ';
    }
    return out;
}

// Runs a peer script of tests/peers with VQ_PYTHON, feeding it `input` on standard input,
// and returns its standard output.
inline Bytes runPython(const std::string& script, const Bytes& input = Bytes(),
                       const std::string& args = std::string()) {
    const std::string command = std::string(VQ_PYTHON " ") + VQ_SOURCE_DIR +
                                "/conversion/tests/peers/" + script + " " + args;
    vqtest::CommandResult r = vqtest::runCommand(command, input);
    if (r.status != 0) throw std::runtime_error(command + " failed");
    return r.out;
}

// glibc iconv(3) on a whole string; throws when iconv refuses the input.
inline Bytes viaIconv(const char* from, const char* to, const Bytes& input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) throw std::runtime_error(std::string("iconv_open ") + from + " " + to);
    Bytes output(input.size() * 8 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = &output[0];
    size_t outLeft = output.size();
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    if (rc != (size_t)-1)
        rc = iconv(cd, nullptr, nullptr, &out, &outLeft);  // close any shift state
    iconv_close(cd);
    if (rc == (size_t)-1) throw std::runtime_error(std::string("iconv failed: ") + strerror(errno));
    output.resize(output.size() - outLeft);
    return output;
}

// Little readers of the records the peer scripts write: a 32-bit length, then the bytes.
inline Bytes readRecord(const Bytes& stream, size_t* pos) {
    uint32_t length;
    std::memcpy(&length, stream.data() + *pos, 4);
    Bytes record = stream.substr(*pos + 4, length);
    *pos += 4 + length;
    return record;
}

#endif
