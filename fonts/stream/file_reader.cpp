// FileReader: bytes of a file as a read stream.
#include "stream/file_reader.h"

#include <cstdio>

namespace tessmer {

// Fits the buffered reader to the stream interface: read() and peek() share next(), which turns
// file errors into stream errors so that callers catch one type.
BasicDataStream::error fileStreamError(const file::fileerror& e) {
    char head[32];
    // The longest head is 11 + 11 + 2 characters plus the NUL, 25 in all, for a negative ten-digit
    // code.
    std::snprintf(head, sizeof head, "File error %d: ", e.code());
    return BasicDataStream::error(4, string(head) + e.message().c_str());
}

FileReader& FileReader::assign(const filename& n) {
    reader::assign(n);
    return *this;
}

FileReader& FileReader::assign(const file& f) {
    reader::assign(f);
    return *this;
}

FileReader& FileReader::assign(const FileReader& r) {
    reader::assign(r);
    return *this;
}

int FileReader::next(bool consume) {
    try {
        return nextchar(consume);
    } catch (const file::fileerror& e) {
        throw fileStreamError(e);
    }
}

int FileReader::read() {
    return next(true);
}

int FileReader::peek() {
    return next(false);
}

}  // namespace tessmer
