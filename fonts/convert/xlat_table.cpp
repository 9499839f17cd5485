// Reading translation table files: the description of a file that qualifies, the body of a table
// in this machine's byte order, and the lookup of one code. A file qualifies only when everything
// it declares (string table, records, body) lies inside it, so a loaded table can be trusted.
#include <cstring>
#include <memory>

#include "base/file.h"
#include "convert/xlat.h"

namespace tessmer {
namespace {

constexpr unsigned kMinFileSize = 48;
constexpr unsigned char kMagic[4] = {'x', 'l', 't', '!'};

// Reads exactly n bytes at the file's read position; false at an early end.
bool readFully(file& f, void* p, unsigned n) {
    auto bytes = static_cast<unsigned char*>(p);
    while (n > 0) {
        // A read may deliver less than asked, so the loop advances by what arrived; only a read of
        // nothing counts as the end.
        unsigned got = f.blockread(bytes, n);
        if (got == 0) return false;
        bytes += got;
        n -= got;
    }
    return true;
}

uint16_t swap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}
uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Values in the file's order.
struct FileOrder {
    bool swap;
    uint16_t u16(const unsigned char* p) const {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return swap ? swap16(v) : v;
    }
    uint32_t u32(const unsigned char* p) const {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return swap ? swap32(v) : v;
    }
};

// The body size of a kind with n entries (n counts for kinds 2 and 3 only); 0 for no kind.
uint64_t bodySize(unsigned kind, uint64_t n) {
    // The sizes include the head of the body: 4 bytes before the entries of the fixed kinds (4 + 2
    // * 65536 = 131076), 8 for the keyed kinds, whose count sits at offset 4. A long key takes 4
    // bytes plus 2 for its value, a short key 2 plus 2. The 64-bit n keeps the largest 32-bit
    // count from wrapping.
    switch (kind) {
        case kXlatBytes256:
            return 260;
        case kXlatWords65536:
            return 131076;
        case kXlatLongKeys:
            return 8 + 6 * n;
        case kXlatShortKeys:
            return 8 + 4 * n;
        case kXlatWords256:
            return 516;
        default:
            return 0;
    }
}

// Native-order reads from a loaded body (8-aligned, every field at its natural alignment).
uint16_t at16(const unsigned char* t, size_t off) {
    uint16_t v;
    std::memcpy(&v, t + off, 2);
    return v;
}
uint32_t at32(const unsigned char* t, size_t off) {
    uint32_t v;
    std::memcpy(&v, t + off, 4);
    return v;
}

// The search over n keys read by key(i); the value's index, or -1.
template <typename Key>
long searchKeys(uint32_t n, unsigned code, Key key) {
    long lo = 0;
    long hi = static_cast<long>(n) - 1;
    // Keys must ascend. A match satisfies both tests below, leaving lo = mid + 1 and hi = mid - 1,
    // a gap of two that ends the loop. A miss ends with lo = hi + 1. So lo - 1 > hi holds only for
    // a match, and lo - 1 is then its index: a hit at 5 leaves lo 6, hi 4 and returns 5. With n =
    // 0, lo is 0 and hi is -1, which gives -1.
    while (lo <= hi) {
        long mid = (lo + hi) / 2;
        unsigned k = key(static_cast<size_t>(mid));
        if (code <= k) hi = mid - 1;
        if (code >= k) lo = mid + 1;
    }
    return lo - 1 > hi ? lo - 1 : -1;
}

}  // namespace

bool isCPUBigEndian() {
    const uint16_t probe = 0x1234;
    unsigned char first;
    // The byte at the lowest address is 0x12 when the high byte is stored first, 0x34 otherwise.
    std::memcpy(&first, &probe, 1);
    return first == 0x12;
}

// Returns null for a file that does not qualify, otherwise a record the caller owns. Only the
// first 8 bytes of the body are read here, enough for its kind and count; ReadXlatTable fetches
// the rest on demand.
XlatDescRecord* ReadXlatDescRecord(const filename& name) {
    if (name.type() != filename::regular) return nullptr;
    file f(name, file::readonly);
    long length = f.length();
    if (length < static_cast<long>(kMinFileSize)) return nullptr;
    unsigned char head[18];
    if (!readFully(f, head, sizeof head)) return nullptr;
    if (std::memcmp(head, kMagic, 4) != 0) return nullptr;
    bool big;
    // The mark is compared byte by byte because the file's order is not known until it has been
    // read. XTableWriter produces either form by writing 0xAADD natively.
    if (head[4] == 0xAA && head[5] == 0xDD)
        big = true;
    else if (head[4] == 0xDD && head[5] == 0xAA)
        big = false;
    else
        return nullptr;
    FileOrder order{big != isCPUBigEndian()};
    if (order.u16(head + 10) != 0) return nullptr;
    unsigned S = order.u16(head + 12);
    unsigned N = order.u16(head + 14);
    unsigned H = order.u16(head + 16);
    // H is the offset of the string bytes within the string table: 8 bytes of head and 8 per
    // record, so N = 2 requires H = 24. S >= H also keeps S - 8 and S - H below from wrapping.
    if (H != 8 + 8 * N || S < H) return nullptr;
    // S counts from offset 10, where the string table starts, so S = 40 puts the body at 50. The 8
    // bytes required after it are the ones read into body below.
    uint64_t bodyOffset = 10 + uint64_t{S};
    if (bodyOffset + 8 > static_cast<uint64_t>(length)) return nullptr;

    auto record = std::make_unique<XlatDescRecord>();
    record->source = order.u16(head + 6);
    record->target = order.u16(head + 8);
    record->file = name;
    record->bigEndian = big;
    record->bodyOffset = static_cast<uint32_t>(bodyOffset);
    record->nrecords = static_cast<uint16_t>(N);

    // The string table: N records, then S - H string bytes.
    std::unique_ptr<unsigned char[]> strings(new unsigned char[S - 8]);
    // Of the string table, 8 bytes were already read as part of head. Reading the other S - 8
    // leaves the file exactly at bodyOffset, which is why the body is read next without a seek.
    if (!readFully(f, strings.get(), S - 8)) return nullptr;
    const unsigned char* text = strings.get() + 8 * N;
    unsigned textSize = S - H;
    record->records.resize(N);
    for (unsigned i = 0; i < N; ++i) {
        const unsigned char* r = strings.get() + 8 * i;
        unsigned len = order.u16(r + 4);
        unsigned off = order.u16(r + 6);
        // Testing off first keeps textSize - off from wrapping. With textSize 16 and off 10, a len
        // of 6 passes and 7 is refused.
        if (off > textSize || len > textSize - off) return nullptr;
        record->records[i].id = xlatStringID(order.u16(r), order.u16(r + 2));
        record->records[i].name.assign(len, text + off);
    }

    unsigned char body[8];
    if (!readFully(f, body, sizeof body)) return nullptr;
    record->kind = order.u16(body);
    uint64_t n = 0;
    switch (record->kind) {
        case kXlatBytes256:
        case kXlatWords256:
            record->count = 256;
            break;
        case kXlatWords65536:
            record->count = 65536;
            break;
        case kXlatLongKeys:
        case kXlatShortKeys:
            record->count = order.u32(body + 4);
            n = record->count;
            break;
        default:
            return nullptr;
    }
    // For the keyed kinds the count comes straight from the file, so it is checked against the
    // length before anyone allocates by it: 100 long keys need 8 + 600 = 608 bytes from
    // bodyOffset.
    if (bodyOffset + bodySize(record->kind, n) > static_cast<uint64_t>(length)) return nullptr;
    return record.release();
}

// Returns a new table in native order, to be freed with XlatManager::releaseTable, or null if the
// file cannot be opened, read or matched to a known kind. Kind and count are taken from the file
// again, not from the record.
unsigned char* ReadXlatTable(const XlatDescRecord& record) {
    try {
        file f(record.file, file::readonly);
        long length = f.length();
        f.setreadpos(record.bodyOffset);
        unsigned char start[8];
        if (!readFully(f, start, sizeof start)) return nullptr;
        FileOrder order{record.bigEndian != isCPUBigEndian()};
        unsigned kind = order.u16(start);
        uint64_t n = kind == kXlatLongKeys || kind == kXlatShortKeys ? order.u32(start + 4) : 0;
        uint64_t size = bodySize(kind, n);
        // The file is read again here and may have changed since it was described; the body
        // must still lie inside it.
        if (size == 0 || size > 0xFFFFFFFFu ||
            record.bodyOffset + size > static_cast<uint64_t>(length))
            return nullptr;
        // Rounded up to whole 8-byte words, which gives the body its alignment: 260 bytes take 33
        // words, and the 4 spare bytes are zeroed.
        size_t words = static_cast<size_t>((size + 7) / 8);
        auto* table = reinterpret_cast<unsigned char*>(new uint64_t[words]());
        std::memcpy(table, start, sizeof start);
        if (!readFully(f, table + sizeof start, static_cast<unsigned>(size - sizeof start))) {
            XlatManager::releaseTable(table);
            return nullptr;
        }
        if (order.swap) ConvertTableByteOrder(table);
        return table;
    } catch (const file::fileerror&) {
        return nullptr;
    } catch (const filename::xfileaccess&) {
        return nullptr;
    }
}

// The table must be in the opposite order on entry, since a second call would undo the first. The
// kind, and for keyed tables the count, are swapped before they are read, because they decide the
// layout of the rest. Byte entries need no swap, so kXlatBytes256 ends with only its kind changed.
void ConvertTableByteOrder(unsigned char* table) {
    auto swapAt16 = [table](size_t off) {
        uint16_t v = swap16(at16(table, off));
        std::memcpy(table + off, &v, 2);
    };
    auto swapAt32 = [table](size_t off) {
        uint32_t v = swap32(at32(table, off));
        std::memcpy(table + off, &v, 4);
    };
    swapAt16(0);
    unsigned kind = at16(table, 0);
    switch (kind) {
        case kXlatWords65536:
            for (size_t i = 0; i < 65536; ++i) swapAt16(4 + 2 * i);
            break;
        case kXlatWords256:
            for (size_t i = 0; i < 256; ++i) swapAt16(4 + 2 * i);
            break;
        case kXlatLongKeys: {
            swapAt32(4);
            size_t n = at32(table, 4);
            for (size_t i = 0; i < n; ++i) swapAt32(8 + 4 * i);
            // The values follow all n keys rather than alternating with them: for n = 3 the keys
            // fill offsets 8 to 19 and the values start at 20.
            for (size_t i = 0; i < n; ++i) swapAt16(8 + 4 * n + 2 * i);
            break;
        }
        case kXlatShortKeys: {
            swapAt32(4);
            size_t n = at32(table, 4);
            // Keys and values are both 16 bits wide here, so one run over 2 * n words covers both
            // arrays.
            for (size_t i = 0; i < 2 * n; ++i) swapAt16(8 + 2 * i);
            break;
        }
        default:
            break;
    }
}

// The direct lookups mask the code to the table's range, so 0x141 reads entry 0x41 and no code is
// reported as missing.
unsigned xlat0(const unsigned char* table, unsigned code) {
    return table[4 + (code & 0xFF)];
}

unsigned xlat1(const unsigned char* table, unsigned code) {
    return at16(table, 4 + 2 * size_t{code & 0xFFFF});
}

unsigned xlat4(const unsigned char* table, unsigned code) {
    return at16(table, 4 + 2 * size_t{code & 0xFF});
}

unsigned xlat2(const unsigned char* table, unsigned code) {
    uint32_t n = at32(table, 4);
    long i = searchKeys(n, code, [table](size_t k) { return at32(table, 8 + 4 * k); });
    return i < 0 ? kXlatNone : at16(table, 8 + 4 * size_t{n} + 2 * static_cast<size_t>(i));
}

// The code is not masked here: one above 0xFFFF equals no 16-bit key and gives kXlatNone.
unsigned xlat3(const unsigned char* table, unsigned code) {
    uint32_t n = at32(table, 4);
    long i = searchKeys(n, code, [table](size_t k) { return at16(table, 8 + 2 * k); });
    return i < 0 ? kXlatNone : at16(table, 8 + 2 * size_t{n} + 2 * static_cast<size_t>(i));
}

// Dispatches on the kind stored in the table itself, so the table must already be in native order,
// as ReadXlatTable leaves it.
unsigned xlat(const unsigned char* table, unsigned code) {
    switch (at16(table, 0)) {
        case kXlatBytes256:
            return xlat0(table, code);
        case kXlatWords65536:
            return xlat1(table, code);
        case kXlatLongKeys:
            return xlat2(table, code);
        case kXlatShortKeys:
            return xlat3(table, code);
        case kXlatWords256:
            return xlat4(table, code);
        default:
            return kXlatNone;
    }
}

}  // namespace tessmer
