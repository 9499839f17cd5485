// Writes one "xlt!" translation table file from the pairs that xlt_pairs.py lists (its header line
// "SOURCE KIND", four description strings, then "CODE UNICODE" lines in ascending code order),
// through the library's own table writer, in this machine's byte order.
//   xlt_make PAIRS OUT
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/idrecord.h"
#include "base/list.h"
#include "convert/xlat.h"
#include "convert/xtable_writer.h"

namespace {

// Pairs in text form become one binary table. The header line gives the source number and the
// layout, four lines become string records, and the pairs go into two lists where equal positions
// belong together. Body then gathers the table as raw bytes, with the type given to put setting
// each value's width and nothing added between values. The input checks all come before the old
// output is removed, so a bad pair list leaves an earlier file in place.
struct Body {
    std::vector<unsigned char> bytes;
    template <typename T>
    void put(T v) {
        unsigned char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.insert(bytes.end(), b, b + sizeof v);
    }
};

int fail(const std::string& message) {
    std::cerr << "xlt_make: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: xlt_make PAIRS OUT");
    std::ifstream in(argv[1]);
    unsigned source = 0;
    unsigned kind = 0;
    std::string line;
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "%u %u", &source, &kind) != 2)
        return fail("no header line in " + std::string(argv[1]));
    tessmer::list<tessmer::IDRecord> strings;
    for (unsigned n = 1; n <= 4; ++n) {
        // An empty description line is accepted; only the end of the input is an error.
        if (!std::getline(in, line)) return fail("missing description string");
        strings.append(
            tessmer::IDRecord{tessmer::xlatStringID(0xFFFF, n), tessmer::lstring(line.c_str())});
    }
    std::vector<uint32_t> codes;
    std::vector<uint16_t> values;
    while (std::getline(in, line)) {
        unsigned long code = 0;
        unsigned long value = 0;
        std::istringstream fields(line);
        // The hex setting stays on the stream, so both numbers are read as hexadecimal. An empty
        // line fails here too.
        if (!(fields >> std::hex >> code >> value) || value > 0xFFFF || code > 0xFFFFFFFFul)
            return fail("bad pair line: " + line);
        // Equal codes are refused as well, so each key occurs once.
        if (!codes.empty() && code <= codes.back()) return fail("codes not ascending: " + line);
        codes.push_back(static_cast<uint32_t>(code));
        values.push_back(static_cast<uint16_t>(value));
    }

    Body body;
    // The casts fix the width: the kind and the zero after it take two bytes each, whatever the
    // layout.
    body.put(static_cast<uint16_t>(kind));
    body.put(uint16_t{0});
    switch (kind) {
        case tessmer::kXlatWords256: {
            // Codes without a pair keep 0, and the body is 4 + 512 = 516 bytes however many pairs
            // there are.
            std::vector<uint16_t> all(256, 0);
            for (size_t i = 0; i < codes.size(); ++i) {
                if (codes[i] > 0xFF) return fail("code beyond one byte in a 256-entry table");
                all[codes[i]] = values[i];
            }
            for (uint16_t v : all) body.put(v);
            break;
        }
        case tessmer::kXlatShortKeys:
        case tessmer::kXlatLongKeys:
            // The count comes first, then all the keys, then all the values in the same order. Two
            // pairs with short keys take 4 + 4 + 4 + 4 = 16 bytes, with long keys 20.
            body.put(static_cast<uint32_t>(codes.size()));
            for (uint32_t c : codes) {
                if (kind == tessmer::kXlatShortKeys) {
                    if (c > 0xFFFF) return fail("code beyond 16 bits in a short-key table");
                    body.put(static_cast<uint16_t>(c));
                } else {
                    body.put(c);
                }
            }
            for (uint16_t v : values) body.put(v);
            break;
        default:
            return fail("the generator writes kinds 2, 3 and 4 only");
    }

    // The writer does not truncate, so an older, longer file must go first.
    ::unlink(argv[2]);
    try {
        tessmer::XTableWriter writer{tessmer::filename(argv[2])};
        writer.writeHeader(static_cast<unsigned short>(source), tessmer::kEncUnicode);
        writer.writeStringTable(&strings);
        writer.writeTable(body.bytes.data(), static_cast<unsigned>(body.bytes.size()));
        // Closing inside the try lets a file error raised at that point be reported too.
        writer.close();
    } catch (const tessmer::file::fileerror& e) {
        return fail(std::string("writing ") + argv[2] + ": " + e.message().c_str());
    }
    return 0;
}
