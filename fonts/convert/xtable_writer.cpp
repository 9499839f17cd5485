// XTableWriter: the "xlt!" format in this machine's byte order.
#include "convert/xtable_writer.h"

#include <memory>
#include <vector>

#include "base/object.h"

namespace tessmer {

XTableWriter::XTableWriter(const filename& name) {
    assign(name);
}

void XTableWriter::assign(const filename& name) {
    file_.assign(name, file::writeonly);
}

void XTableWriter::close() {
    file_.close();
}

// Repeats until all n bytes are taken, since one blockwrite may accept only part of them.
void XTableWriter::write(const void* p, unsigned n) {
    auto bytes = static_cast<const unsigned char*>(p);
    while (n > 0) {
        unsigned put = file_.blockwrite(bytes, n);
        bytes += put;
        n -= put;
    }
}

void XTableWriter::put16(unsigned v) {
    uint16_t value = static_cast<uint16_t>(v);
    write(&value, 2);
}

// Call order makes the file: writeHeader, writeStringTable, then writeTable, each appending where
// the last stopped.
void XTableWriter::writeHeader(unsigned short source, unsigned short target) {
    write("xlt!", 4);
    put16(0xAADD);
    put16(source);
    put16(target);
}

void XTableWriter::writeStringTable(const list<IDRecord>* records) {
    unsigned n = records == nullptr ? 0 : records->count();
    std::unique_ptr<IDRecord[]> all(n == 0 ? nullptr : records->toArray());
    unsigned long bytes = 0;
    for (unsigned i = 0; i < n; ++i) bytes += all[i].name.length();
    // Rounds the string bytes up to a multiple of 4: 5 bytes become 8, with 3 zeros written at the
    // end.
    unsigned long padded = (bytes + 3) / 4 * 4;
    // The total size is stored in 16 bits, so a larger table is refused before any of it is
    // written.
    if (n >= 65536 || padded + 8 + 8ul * n > 65535) throw LogicError("string table fits");
    put16(0);
    put16(static_cast<unsigned>(padded + 8 * n + 8));
    put16(n);
    put16(8 * n + 8);
    // Offsets count from the first string byte, after the records, and strings are packed without
    // gaps: lengths 3 and 2 get offsets 0 and 3.
    unsigned offset = 0;
    for (unsigned i = 0; i < n; ++i) {
        put16(all[i].id >> 16);
        put16(all[i].id & 0xFFFF);
        put16(all[i].name.length());
        put16(offset);
        offset += all[i].name.length();
    }
    for (unsigned i = 0; i < n; ++i) write(all[i].name.data(), all[i].name.length());
    static const unsigned char kZeros[4] = {0, 0, 0, 0};
    write(kZeros, static_cast<unsigned>(padded - bytes));
}

// The body goes out unchanged, so it must already be in this machine's order and begin with its
// kind.
void XTableWriter::writeTable(const unsigned char* body, unsigned size) {
    write(body, size);
}

}  // namespace tessmer
