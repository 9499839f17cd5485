// The overlap check run before extracting: the bytes of each member (local header, name, extra
// field and compressed data) must not lie inside another member's or the central directory, or a
// small archive could make many large files from one body. The central directory is read here directly, since the extractor
// library does not tell where each member starts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "unzip_internal.h"

namespace vqunzip {

namespace {

struct Range {
    std::uint64_t begin;
    std::uint64_t end;
};

std::uint32_t le16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const unsigned char* p) {
    return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

bool readAt(int fd, std::uint64_t offset, unsigned char* into, size_t size) {
    while (size > 0) {
        ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        into += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The central directory's place and entry count, from the end record (and its zip64 form).
bool findDirectory(int fd, std::uint64_t fileSize, std::uint64_t* offset, std::uint64_t* size,
                   std::uint64_t* entries) {
    const std::uint64_t tail = std::min<std::uint64_t>(fileSize, 22 + 65535 + 20);
    std::vector<unsigned char> end(tail);
    if (tail < 22 || !readAt(fd, fileSize - tail, end.data(), tail)) return false;
    for (size_t at = tail - 22 + 1; at-- > 0;) {
        const unsigned char* e = end.data() + at;
        if (le32(e) != 0x06054b50) continue;
        *entries = le16(e + 10);
        *size = le32(e + 12);
        *offset = le32(e + 16);
        if (at >= 20 && le32(e - 20) == 0x07064b50) {
            unsigned char z[56];
            if (!readAt(fd, le64(e - 20 + 8), z, sizeof z) || le32(z) != 0x06064b50) return false;
            *entries = le64(z + 32);
            *size = le64(z + 40);
            *offset = le64(z + 48);
        }
        return true;
    }
    return false;
}

}  // namespace

OverlapCheck checkMemberOverlap(const std::string& archive) {
    int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OverlapCheck::kUnknown;
    struct stat st;
    std::uint64_t cdOffset = 0, cdSize = 0, count = 0;
    std::vector<unsigned char> cd;
    bool ok =
        ::fstat(fd, &st) == 0 &&
        findDirectory(fd, static_cast<std::uint64_t>(st.st_size), &cdOffset, &cdSize, &count) &&
        cdSize <= static_cast<std::uint64_t>(st.st_size) &&
        cdOffset <= static_cast<std::uint64_t>(st.st_size) - cdSize;
    if (ok) {
        cd.resize(cdSize);
        ok = readAt(fd, cdOffset, cd.data(), cd.size());
    }
    std::vector<Range> ranges;
    for (size_t at = 0; ok && ranges.size() < count && at + 46 <= cd.size();) {
        const unsigned char* e = cd.data() + at;
        if (le32(e) != 0x02014b50) break;
        const size_t nameLen = le16(e + 28), extraLen = le16(e + 30), commentLen = le16(e + 32);
        if (at + 46 + nameLen + extraLen + commentLen > cd.size()) break;
        std::uint64_t compressed = le32(e + 20), uncompressed = le32(e + 24), local = le32(e + 42);
        // Sizes and offset too large for 32 bits are in the zip64 extra field, in this order.
        const unsigned char* x = e + 46 + nameLen;
        for (size_t k = 0; k + 4 <= extraLen;) {
            const size_t id = le16(x + k), len = le16(x + k + 2);
            if (k + 4 + len > extraLen) break;
            if (id == 0x0001) {
                const unsigned char* v = x + k + 4;
                size_t left = len;
                for (std::uint64_t* field : {&uncompressed, &compressed, &local}) {
                    if (*field != 0xFFFFFFFFu || left < 8) continue;
                    *field = le64(v);
                    v += 8;
                    left -= 8;
                }
            }
            k += 4 + len;
        }
        unsigned char header[30];
        if (local > static_cast<std::uint64_t>(st.st_size) || !readAt(fd, local, header, 30) ||
            le32(header) != 0x04034b50) {
            break;  // damage the extraction itself reports
        }
        const std::uint64_t begin = local;
        const std::uint64_t end = local + 30 + le16(header + 26) + le16(header + 28) + compressed;
        ranges.push_back({begin, end < begin ? UINT64_MAX : end});
        at += 46 + nameLen + extraLen + commentLen;
    }
    ::close(fd);
    if (!ok) return OverlapCheck::kUnknown;
    // The central directory counts as one more range: member data running into it is damage of
    // the same kind (or a member whose size claims more than the archive holds).
    ranges.push_back({cdOffset, cdOffset + cdSize});
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    for (size_t k = 1; k < ranges.size(); ++k) {
        if (ranges[k].begin < ranges[k - 1].end) return OverlapCheck::kOverlap;
    }
    return OverlapCheck::kDisjoint;
}

}  // namespace vqunzip
