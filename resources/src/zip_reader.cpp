// The zip reader: finding the end record, reading and checking the central directory into a
// sorted table, and reading one stored or deflated member into the caller's buffer. Archives are
// outside input: every offset and length is checked before it is used.
#include <strings.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "regular_file.h"
#include "vqcommon/vq_assert.h"
#include "zip_archive.h"

namespace {

const uint32_t kEndSignature = 0x06054b50;
const uint32_t kCenSignature = 0x02014b50;
const uint32_t kLocSignature = 0x04034b50;
const uint32_t kZip64LocatorSignature = 0x07064b50;
const int kEndSize = 22;
const int kCenSize = 46;
const int kLocSize = 30;
const int kZip64LocatorSize = 20;
const off_t kEndSearchSpan = 65535;
const int kEndSearchChunk = 64;
const size_t kInflateInput = 512;

void ignoreError(const zip_t*, const char*) {}
ZipErrorHook errorHook = ignoreError;

// The process-wide state: the archive whose file is open, and the raw-inflate stream.
zip_t* zipCache = nullptr;
z_stream inflater;
bool inflaterReady = false;

void errmsg(const zip_t* zip, const char* text) {
    errorHook(zip, text);
}

// The system's text for the last failed call, through the same hook as every other failure.
void errnoMessage(const zip_t* zip) {
    errmsg(zip, std::strerror(errno));
}

uint16_t u16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool seekTo(const zip_t* zip, off_t offset) {
    if (fseeko(zip->file, offset, SEEK_SET) != 0) {
        errnoMessage(zip);
        return false;
    }
    return true;
}

// Exactly `length` bytes or failure.
bool readFully(FILE* file, void* buffer, size_t length) {
    return length == 0 || std::fread(buffer, 1, length, file) == length;
}

bool readAt(const zip_t* zip, off_t offset, void* buffer, size_t length) {
    return seekTo(zip, offset) && readFully(zip->file, buffer, length);
}

void closeFile(zip_t* zip) {
    if (zip->file != nullptr) std::fclose(zip->file);
    zip->file = nullptr;
    if (zipCache == zip) zipCache = nullptr;
}

// Opens the archive's file; a directory or a FIFO named like an archive fails here.
FILE* openRegular(const zip_t* zip, const char* path) {
    FILE* file = openRegularFile(path);
    if (file == nullptr) errnoMessage(zip);
    return file;
}

// Makes `zip` the archive whose file is open, closing another's.
bool ensureZip(zip_t* zip) {
    if (zipCache == zip && zip->file != nullptr) return true;
    if (zipCache != nullptr) closeFile(zipCache);
    zip->file = openRegular(zip, zip->path);
    if (zip->file == nullptr) return false;
    zipCache = zip;
    return true;
}

void freeEntries(zip_t* zip) {
    for (int i = 0; i < zip->count; ++i) std::free(zip->entries[i].name);
    std::free(zip->entries);
    zip->entries = nullptr;
    zip->count = 0;
}

void freeZip(zip_t* zip) {
    closeFile(zip);
    freeEntries(zip);
    std::free(zip->path);
    std::free(zip);
}

// Searches the last 65,535 bytes backwards for an end record whose comment reaches exactly to
// the end of the file; its offset goes to zip->endOffset and its bytes to `record`.
bool findEnd(zip_t* zip, unsigned char* record) {
    if (fseeko(zip->file, 0, SEEK_END) != 0) {
        errnoMessage(zip);
        return false;
    }
    const off_t length = ftello(zip->file);
    if (length < 0) {
        errnoMessage(zip);
        return false;
    }
    if (length > static_cast<off_t>(UINT32_MAX)) {
        errmsg(zip, "Invalid end-of-central-directory header");
        return false;
    }
    const off_t start = std::max<off_t>(0, length - kEndSearchSpan);
    // A chunk, followed by the first bytes of the chunk after it, so that a signature spanning
    // two chunks is seen.
    unsigned char buffer[kEndSearchChunk + 4];
    off_t position = length;
    int carried = 0;
    while (position > start) {
        const int count = static_cast<int>(std::min<off_t>(kEndSearchChunk, position - start));
        position -= count;
        std::memmove(buffer + count, buffer, static_cast<size_t>(carried));
        if (!seekTo(zip, position) || !readFully(zip->file, buffer, static_cast<size_t>(count))) {
            errmsg(zip, "Read error while searching for END record");
            return false;
        }
        const int available = count + carried;
        for (int i = available - 4; i >= 0; --i) {
            if (u32(buffer + i) != kEndSignature || position + i + kEndSize > length) continue;
            if (!readAt(zip, position + i, record, kEndSize)) {
                errmsg(zip, "Fatal read error while searching for END record");
                return false;
            }
            if (position + i + kEndSize + u16(record + 20) == length) {
                zip->endOffset = static_cast<uint32_t>(position + i);
                return true;
            }
        }
        carried = std::min(4, count);
    }
    errmsg(zip, "Unable to locate end-of-central-directory record");
    return false;
}

// The least room a member takes from its local header on: the header, its name and its data.
struct Span {
    uint64_t start;
    uint64_t end;
};

// Members may not share bytes: overlapping members are how an archive makes a small file
// stand for far more data than it holds.
bool disjoint(const zip_t* zip, Span* spans, int count) {
    std::sort(spans, spans + count, [](const Span& a, const Span& b) { return a.start < b.start; });
    for (int i = 1; i < count; ++i) {
        if (spans[i].start < spans[i - 1].end) {
            errmsg(zip, "Invalid CEN header");
            return false;
        }
    }
    return true;
}

// The fields of the end record that the reader goes on with.
struct EndRecord {
    uint16_t total;         // members in the central directory
    uint32_t cenSize;       // bytes of the central directory
    uint32_t storedOffset;  // the directory's offset as stored, without bytes in front
};

// Finds and checks the end record: one disk, no Zip64 records, and a central directory that
// lies before the end record and can hold its members' headers. Sets zip->endOffset and
// zip->cenOffset.
bool readEndRecord(zip_t* zip, EndRecord& record) {
    unsigned char end[kEndSize];
    if (!findEnd(zip, end)) return false;
    if (u32(end) != kEndSignature) {
        errmsg(zip, "Invalid END signature");
        return false;
    }
    const uint16_t thisDisk = u16(end + 4);
    const uint16_t cenDisk = u16(end + 6);
    const uint16_t diskEntries = u16(end + 8);
    const uint16_t total = u16(end + 10);
    const uint32_t cenSize = u32(end + 12);
    const uint32_t storedOffset = u32(end + 16);
    if (thisDisk != 0 || cenDisk != 0 || diskEntries != total) {
        errmsg(zip, "Cannot contain more than one drive");
        return false;
    }
    // Zip64 archives keep their real counts and offsets in records this reader does not read.
    if (total == 0xFFFF || cenSize == UINT32_MAX || storedOffset == UINT32_MAX) {
        errmsg(zip, "Invalid end-of-central-directory header");
        return false;
    }
    if (zip->endOffset >= kZip64LocatorSize) {
        unsigned char locator[4];
        if (!readAt(zip, zip->endOffset - kZip64LocatorSize, locator, sizeof locator)) {
            errmsg(zip, "Fatal error while reading END header");
            return false;
        }
        if (u32(locator) == kZip64LocatorSignature) {
            errmsg(zip, "Invalid end-of-central-directory header");
            return false;
        }
    }
    if (cenSize > zip->endOffset || zip->endOffset - cenSize < storedOffset) {
        errmsg(zip, "Invalid end-of-central-directory header");
        return false;
    }
    zip->cenOffset = zip->endOffset - cenSize;
    if (static_cast<uint64_t>(total) * kCenSize > cenSize) {
        errmsg(zip, "Invalid end-of-central directory header");
        return false;
    }
    record = {total, cenSize, storedOffset};
    return true;
}

// Reads the central header at `at` of the directory `cen` into `entry` (its name copied) and
// the room its member takes into `span`, and moves `at` past it. A name copied before a later
// check fails stays in `entry`, for the caller to free with the table.
bool readCentralHeader(const zip_t* zip, const unsigned char* cen, uint32_t cenSize,
                       uint32_t prefix, uint64_t& at, ZipEntry& entry, Span& span) {
    // Each header moved the cursor only by a length checked against the directory's size.
    VQ_ASSERT(at <= cenSize);
    const unsigned char* h = cen + at;
    if (at + kCenSize > cenSize) {
        errmsg(zip, "Invalid CEN header");
        return false;
    }
    if (u32(h) != kCenSignature) {
        errmsg(zip, "Invalid central directory header signature");
        return false;
    }
    const uint16_t nameLength = u16(h + 28);
    const uint64_t headerLength = kCenSize + uint64_t{nameLength} + u16(h + 30) + u16(h + 32);
    // The whole header lies inside the directory before anything of it is copied.
    if (at + headerLength > cenSize) {
        errmsg(zip, "Invalid CEN header");
        return false;
    }
    entry.name = static_cast<char*>(std::malloc(nameLength + 1u));
    if (entry.name == nullptr) {
        errmsg(zip, "Out of memory reading CEN header file name");
        return false;
    }
    std::memcpy(entry.name, h + kCenSize, nameLength);
    entry.name[nameLength] = '\0';
    entry.method = u16(h + 10);
    entry.time = u32(h + 12);
    entry.crc = u32(h + 16);
    entry.csize = u32(h + 20);
    entry.size = u32(h + 24);
    const uint64_t offset = uint64_t{u32(h + 42)} + prefix;
    if (entry.csize == UINT32_MAX || entry.size == UINT32_MAX ||
        offset + entry.csize > zip->cenOffset) {
        errmsg(zip, "Invalid CEN header");
        return false;
    }
    entry.offset = static_cast<uint32_t>(offset);
    span = {offset, offset + kLocSize + nameLength + entry.csize};
    at += headerLength;
    return true;
}

// Reads the end record's count of central headers from the directory bytes `cen` into the
// (zeroed) entry table, counting in zip->count every entry that holds a name.
bool readCentralDirectory(zip_t* zip, const unsigned char* cen, const EndRecord& end,
                          uint32_t prefix, Span* spans) {
    uint64_t at = 0;
    for (int i = 0; i < end.total; ++i) {
        VQ_ASSERT(zip->count == i);
        ZipEntry& entry = zip->entries[i];
        const bool read = readCentralHeader(zip, cen, end.cenSize, prefix, at, entry, spans[i]);
        if (entry.name != nullptr) zip->count = i + 1;
        if (!read) return false;
    }
    return true;
}

// Reads and checks the central directory into the sorted entry table.
bool initReader(zip_t* zip) {
    EndRecord end;
    if (!readEndRecord(zip, end)) return false;
    // The end record's check keeps the stored offset within the directory's real one.
    VQ_ASSERT(end.storedOffset <= zip->cenOffset);
    const uint32_t prefix = zip->cenOffset - end.storedOffset;
    const uint16_t total = end.total;
    const uint32_t cenSize = end.cenSize;

    zip->entries = static_cast<ZipEntry*>(std::calloc(total == 0 ? 1 : total, sizeof(ZipEntry)));
    if (zip->entries == nullptr) {
        errmsg(zip, "Out of memory allocating lookup table");
        return false;
    }
    unsigned char* cen = static_cast<unsigned char*>(std::malloc(cenSize == 0 ? 1 : cenSize));
    if (cen == nullptr) {
        errmsg(zip, "Out of memory allocating central directory buffer");
        return false;
    }
    Span* spans = static_cast<Span*>(std::calloc(total == 0 ? 1 : total, sizeof(Span)));
    if (spans == nullptr) {
        std::free(cen);
        errmsg(zip, "Out of memory allocating lookup table");
        return false;
    }
    bool ok = readAt(zip, zip->cenOffset, cen, cenSize);
    if (!ok) errmsg(zip, "Fatal error while reading central directory");
    if (ok) ok = readCentralDirectory(zip, cen, end, prefix, spans);
    std::free(cen);
    if (ok) ok = disjoint(zip, spans, zip->count);
    std::free(spans);
    if (!ok) return false;
    std::sort(zip->entries, zip->entries + zip->count,
              [](const ZipEntry& a, const ZipEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    return true;
}

const ZipEntry* lookup(const zip_t* zip, const char* name) {
    if (zip == nullptr || name == nullptr || zip->entries == nullptr) return nullptr;
    const ZipEntry* begin = zip->entries;
    const ZipEntry* end = begin + zip->count;
    const ZipEntry* found = std::lower_bound(
        begin, end, name,
        [](const ZipEntry& e, const char* n) { return std::strcmp(e.name, n) < 0; });
    return found != end && std::strcmp(found->name, name) == 0 ? found : nullptr;
}

bool endsWithIgnoringCase(const char* name, const char* suffix) {
    const size_t n = std::strlen(name);
    const size_t s = std::strlen(suffix);
    return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

void releaseInflater() {
    if (inflaterReady) inflateEnd(&inflater);
    inflaterReady = false;
}

// Inflates exactly entry.csize bytes from the file into exactly entry.size bytes of `out`.
bool inflateFully(const zip_t* zip, const ZipEntry& entry, unsigned char* out) {
    if (!inflaterReady) {
        std::memset(&inflater, 0, sizeof inflater);
        if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK) {
            errmsg(zip, inflater.msg != nullptr ? inflater.msg : "inflateInit2 failed");
            releaseInflater();
            return false;
        }
        inflaterReady = true;
    }
    unsigned char input[kInflateInput];
    unsigned char none = 0;  // zlib needs an output pointer even for an empty member
    inflater.next_out = entry.size == 0 ? &none : out;
    inflater.avail_out = entry.size;
    inflater.avail_in = 0;
    uint32_t remaining = entry.csize;
    bool ok = false;
    for (;;) {
        if (inflater.avail_in == 0) {
            if (remaining == 0) {
                errmsg(zip, "Invalid entry compressed size");
                break;
            }
            const size_t piece = std::min<size_t>(kInflateInput, remaining);
            const size_t got = std::fread(input, 1, piece, zip->file);
            if (got == 0) {
                errmsg(zip, "Unexpected EOF");
                break;
            }
            remaining -= static_cast<uint32_t>(got);
            inflater.next_in = input;
            inflater.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&inflater, Z_PARTIAL_FLUSH);
        if (result == Z_STREAM_END) {
            ok = remaining == 0 && inflater.avail_in == 0 && inflater.total_in == entry.csize &&
                 inflater.total_out == entry.size;
            if (!ok) errmsg(zip, "Invalid entry compressed size");
            break;
        }
        if (result != Z_OK) {
            errmsg(zip, inflater.msg != nullptr ? inflater.msg
                                                : "Error while reading compressed zip file entry");
            break;
        }
    }
    if (inflateReset(&inflater) != Z_OK) releaseInflater();
    return ok;
}

}  // namespace

void setZipErrorHook(ZipErrorHook hook) {
    errorHook = hook != nullptr ? hook : ignoreError;
}

extern "C" {

zip_t* zip_open(const char* path) {
    if (path == nullptr) return nullptr;
    zip_t* zip = static_cast<zip_t*>(std::calloc(1, sizeof(zip_t)));
    if (zip == nullptr) return nullptr;
    zip->path = zip_strdup(path);
    if (zip->path == nullptr) {
        std::free(zip);
        return nullptr;
    }
    if (zipCache != nullptr) closeFile(zipCache);
    zip->file = openRegular(zip, path);
    if (zip->file == nullptr || !initReader(zip)) {
        freeZip(zip);
        return nullptr;
    }
    zipCache = zip;
    return zip;
}

void zip_close(zip_t* zip) {
    if (zip != nullptr) freeZip(zip);
}

int zip_stat(zip_t* zip, const char* name, struct stat* st) {
    const ZipEntry* entry = lookup(zip, name);
    if (entry == nullptr || st == nullptr) return 0;
    std::memset(st, 0, sizeof *st);
    st->st_size = entry->size;
    return 1;
}

int zip_get(zip_t* zip, const char* name, void* buf, size_t length) {
    const ZipEntry* found = lookup(zip, name);
    if (found == nullptr || length != found->size || (buf == nullptr && length != 0)) return 0;
    const ZipEntry entry = *found;  // the table stays, but keep the row apart from reopening
    if (!ensureZip(zip)) return 0;
    unsigned char loc[kLocSize];
    if (uint64_t{entry.offset} + kLocSize > zip->cenOffset) {
        errmsg(zip, "Invalid LOC header");
        return 0;
    }
    if (!readAt(zip, entry.offset, loc, kLocSize)) {
        errmsg(zip, "Fatal error while reading LOC header");
        return 0;
    }
    if (u32(loc) != kLocSignature) {
        errmsg(zip, "Invalid LOC header signature");
        return 0;
    }
    if (u16(loc + 6) & 1) {
        errmsg(zip, "Member is encrypted");
        return 0;
    }
    const uint64_t data = uint64_t{entry.offset} + kLocSize + u16(loc + 26) + u16(loc + 28);
    if (data + entry.csize > zip->cenOffset) {
        errmsg(zip, "Invalid LOC header");
        return 0;
    }
    if (!seekTo(zip, static_cast<off_t>(data))) return 0;
    bool read = false;
    switch (entry.method) {
        case kZipStored:
            if (entry.csize != entry.size) {
                errmsg(zip, "Invalid LOC header");
                return 0;
            }
            read = readFully(zip->file, buf, entry.size);
            if (!read) errmsg(zip, "Fatal error while reading LOC data");
            break;
        case kZipDeflated:
            read = inflateFully(zip, entry, static_cast<unsigned char*>(buf));
            break;
        default:
            errmsg(zip, "Unsupported compression method");
            return 0;
    }
    // The data must be what the directory says it is: a flipped byte is not a bundle.
    if (read &&
        crc32(0, static_cast<const Bytef*>(buf), static_cast<uInt>(entry.size)) != entry.crc) {
        errmsg(zip, "Invalid entry CRC");
        read = false;
    }
    return read ? 1 : 0;
}

int zip_get_no_of_elements(zip_t* zip, const char* suffix) {
    if (zip == nullptr || suffix == nullptr) return 0;
    int count = 0;
    for (int i = 0; i < zip->count; ++i)
        count += endsWithIgnoringCase(zip->entries[i].name, suffix);
    return count;
}

int zip_list_files(zip_t* zip, const char* suffix, char* buf, size_t size) {
    if (zip == nullptr || suffix == nullptr || buf == nullptr) return 0;
    int copied = 0;
    size_t used = 0;
    for (int i = 0; i < zip->count; ++i) {
        const char* name = zip->entries[i].name;
        if (!endsWithIgnoringCase(name, suffix)) continue;
        const size_t need = std::strlen(name) + 1;
        if (need > size - used) continue;
        std::memcpy(buf + used, name, need);
        used += need;
        ++copied;
    }
    return copied;
}

char* zip_strdup(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

zip_t* zip_dup_zip_t(const zip_t* zip) {
    if (zip == nullptr) return nullptr;
    zip_t* copy = static_cast<zip_t*>(std::calloc(1, sizeof(zip_t)));
    if (copy == nullptr) return nullptr;
    copy->cenOffset = zip->cenOffset;
    copy->endOffset = zip->endOffset;
    copy->path = zip_strdup(zip->path);
    copy->entries =
        static_cast<ZipEntry*>(std::calloc(zip->count == 0 ? 1 : zip->count, sizeof(ZipEntry)));
    if (copy->path == nullptr || copy->entries == nullptr) {
        freeZip(copy);
        return nullptr;
    }
    for (int i = 0; i < zip->count; ++i) {
        copy->entries[i] = zip->entries[i];
        copy->entries[i].name = zip_strdup(zip->entries[i].name);
        if (copy->entries[i].name == nullptr) {
            freeZip(copy);
            return nullptr;
        }
        copy->count = i + 1;
    }
    copy->count = zip->count;
    return copy;
}

void zip_free_zip_t(zip_t* zip) {
    if (zip != nullptr) freeZip(zip);
}

}  // extern "C"
