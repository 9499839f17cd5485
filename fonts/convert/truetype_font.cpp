// Loading and checking a TrueType file: the mapping, the directory, the minimum tables and the
// glyph offsets. Every directory entry and every glyph offset is checked against the file here, so
// that the writers and name readers can trust them.
#include "convert/truetype_font.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "be_bytes.h"

namespace tessmer {

const unsigned tags[9] = {tagOf("cvt "), tagOf("fpgm"), tagOf("glyf"), tagOf("head"), tagOf("hhea"),
                          tagOf("hmtx"), tagOf("loca"), tagOf("maxp"), tagOf("prep")};
const unsigned minTags[4] = {tagOf("name"), tagOf("maxp"), tagOf("head"), tagOf("loca")};

unsigned ttTag(unsigned v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

namespace {

constexpr unsigned kVersion1 = 0x00010000u;
constexpr unsigned kVersionTrue = 0x74727565u;  // "true"
constexpr size_t kHeadSize = 54;                // the fields up to glyphDataFormat
constexpr size_t kMaxpMinSize = 6;

}  // namespace

TrueTypeFont::TrueTypeFont(const char* path) {
    loadfile(path);
}

TrueTypeFont::~TrueTypeFont() {
    release();
}

void TrueTypeFont::Assign(const char* path) {
    release();
    loadfile(path);
}

void TrueTypeFont::release() {
    if (data_ != nullptr) munmap(const_cast<unsigned char*>(data_), size_);
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
    tableCount_ = 0;
    directory_ = nullptr;
    delete[] fileName_;
    fileName_ = nullptr;
    delete[] offsets_;
    offsets_ = nullptr;
    glyphCount_ = 0;
}

void TrueTypeFont::loadfile(const char* path) {
    if (path == nullptr) throw int{kErrAccess};
    // Opened without blocking and checked to be a regular file, so that a FIFO or a device given
    // as a font cannot stall the caller.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ == -1) throw int{kErrAccess};
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        release();
        throw int{kErrAccess};
    }
    if (st.st_size < 12) {
        release();
        throw int{kErrNotTrueType};
    }
    if (static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull) {
        release();
        throw int{kErrSize};
    }
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
    ::close(fd_);
    fd_ = -1;
    if (map == MAP_FAILED) throw int{kErrLoad};
    data_ = static_cast<const unsigned char*>(map);
    size_ = static_cast<unsigned>(st.st_size);
    try {
        ByteSpan file{data_, size_};
        unsigned version = file.u32(0);
        if (version != kVersion1 && version != kVersionTrue) throw int{kErrNotTrueType};
        tableCount_ = file.u16(4);
        uint64_t dirEnd = 12 + 16ull * tableCount_;
        if (size_ < dirEnd) throw int{kErrSize};
        directory_ = reinterpret_cast<const TableDirectoryEntry*>(data_ + 12);
        uint64_t total = dirEnd;
        for (unsigned i = 0; i < tableCount_; ++i) {
            const TableDirectoryEntry& e = directory_[i];
            // Every table must lie inside the file; the sum alone would let one entry point
            // anywhere.
            if (!file.has(e.offset(), e.length())) throw int{kErrSize};
            total += (uint64_t{e.length()} + 3) / 4 * 4;
        }
        if (total != size_) throw int{kErrSize};
        size_t n = std::strlen(path) + 1;
        fileName_ = new char[n];
        std::memcpy(fileName_, path, n);
        if (!checkMinTables()) throw int{kErrMinTables};
        names_.assign(*this);
        readGlyphOffsets();
    } catch (const std::bad_alloc&) {
        release();
        throw int{kErrMemory};
    } catch (...) {
        release();
        throw;
    }
}

void TrueTypeFont::readGlyphOffsets() {
    ByteSpan maxp{GetTable(tagOf("maxp")), GetTableSize(tagOf("maxp"))};
    ByteSpan head{GetTable(tagOf("head")), GetTableSize(tagOf("head"))};
    if (maxp.data == nullptr || head.data == nullptr) throw int{kErrIncorrect};
    if (maxp.size < kMaxpMinSize || head.size < kHeadSize) throw int{kErrIncorrect};
    long count = maxp.u16(4);
    int16_t format = head.i16(50);
    if (format != 0 && format != 1) throw int{kErrLocFormat};
    unsigned entry = format == 0 ? 2 : 4;
    ByteSpan loca{GetTable(tagOf("loca")), GetTableSize(tagOf("loca"))};
    long complete = static_cast<long>(loca.size / entry) - 1;
    if (complete < count) count = complete;
    // Without one complete entry there is not even the end of glyph 0.
    if (count < 0) throw int{kErrGlyphCount};
    unsigned glyfSize = GetTableSize(tagOf("glyf"));
    offsets_ = new uint32_t[static_cast<size_t>(count) + 1];
    uint32_t previous = 0;
    for (long g = 0; g <= count; ++g) {
        size_t at = static_cast<size_t>(g) * entry;
        uint32_t off = entry == 2 ? uint32_t{loca.u16(at)} * 2 : loca.u32(at);
        // Offsets that go back or leave `glyf` would make the writers send other bytes than the
        // glyph's, or read outside the file.
        if (off > glyfSize || (g > 0 && off < previous)) throw int{kErrGlyphCount};
        offsets_[g] = previous = off;
    }
    glyphCount_ = static_cast<int>(count);
}

const TableDirectoryEntry* TrueTypeFont::GetDirEntry(unsigned tag) const {
    if (directory_ == nullptr) return nullptr;
    for (unsigned i = 0; i < tableCount_; ++i)
        if (directory_[i].tag() == tag) return &directory_[i];
    return nullptr;
}

const unsigned char* TrueTypeFont::GetTable(unsigned tag) const {
    const TableDirectoryEntry* e = GetDirEntry(tag);
    return e == nullptr ? nullptr : data_ + e->offset();
}

unsigned TrueTypeFont::GetTableSize(unsigned tag) const {
    const TableDirectoryEntry* e = GetDirEntry(tag);
    return e == nullptr ? 0 : e->length();
}

bool TrueTypeFont::checkMinTables() const {
    for (unsigned t : minTags)
        if (GetDirEntry(t) == nullptr) return false;
    return true;
}

bool TrueTypeFont::checkT42Tables() const {
    for (unsigned t : tags)
        if (GetDirEntry(t) == nullptr) return false;
    return true;
}

const char* TrueTypeFont::message(int code) {
    static const char* const kTexts[] = {
        "",
        "error accessing file",
        "memory error",
        "error loading file",
        "incorrect TrueType file",
        "incorrect TrueType file size",
        "some TrueType tables are missing",
        "some essential TrueType tables ('name', 'maxp', 'head', 'loca') are missing",
        "post table of known format is not found",
        "incorrect number of glyphs",
        "invalid value of Index To Location Format",
        nullptr,
        "not a TrueType font",
    };
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]) ||
        kTexts[code] == nullptr)
        return "invalid error number";
    return kTexts[code];
}

}  // namespace tessmer
