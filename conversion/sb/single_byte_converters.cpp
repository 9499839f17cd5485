// The 46 factories of libvqsb31: each makes a converter built like a plain TEncodingConverter on
// the table engine over one generated mapping table per direction, with a direct index of what
// the engine gives for each byte and unit. Tables, table sets and the module reference are
// internal, so this library links beside the others into one program.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "single_byte_converter.h"
#include "t_encoding_converter.h"
#include "ucs2_units.h"
#include "utable.h"
#include "vqsb31.h"

namespace {

#include "tables/singlebyte_utables.inc"

// Handed to every converter; it has no effect beyond being set before the first converter exists.
std::atomic<unsigned> gModuleReference{0};

void Init_ResModule() {
    gModuleReference.store(1);
}

struct SingleByteSet {
    const char* name;
    UnicodeTableSet tableSet;  // one slot over every first byte
};

#define VQ_SB_SET(SHORT, name, id, stem) \
    {name, {id, {{id, 0x00, 0xFF}, {0, 0xFF, 0x00}, {0, 0xFF, 0x00}, {0, 0xFF, 0x00}}}},
const SingleByteSet kSets[] = {
#include "single_byte_sets.inc"
};
#undef VQ_SB_SET

// Only its presence matters to the engine (tables load at construction when one is given).
#define VQ_SB_SET(SHORT, name, id, stem) {id, stem ".UF", stem ".UT"},
resourceMapTable gResourceMap[] = {
#include "single_byte_sets.inc"
    {0, "", ""}};
#undef VQ_SB_SET

enum SetIndex : unsigned {
#define VQ_SB_SET(SHORT, name, id, stem) k##SHORT,
#include "single_byte_sets.inc"
#undef VQ_SB_SET
};

constexpr unsigned kSetCount = sizeof kSets / sizeof kSets[0];

// Built once per set and direction on first use, from the engine itself (see
// single_byte_converter.h).
SingleByteIndex gIndexes[kSetCount];
std::once_flag gIndexBuilt[kSetCount][2];  // into UCS-2, out of it

TEncodingConverter* makeEngineConverter(SetIndex index, char direction) {
    const SingleByteSet& set = kSets[index];
    bool into = direction == kIntoUCS2;
    return new (std::nothrow)
        TEncodingConverter(into ? set.name : kUCS2Name, into ? kUCS2Name : set.name, &set.tableSet,
                           kSingleByteFromUcs2List, kSingleByteToUcs2List, set.tableSet.mainId,
                           into ? 2 : 1, gResourceMap, gModuleReference.load(), direction);
}

// Runs the engine once over every byte (into UCS-2) or every unit (out of it); each gives exactly
// one unit or byte. Each direction is built only when a converter of it is first made: a program
// that decodes a set never pays for the 65,536 units of its encoder.
void buildIndex(SetIndex index, char direction) {
    SingleByteIndex& x = gIndexes[index];
    TEncodingConverter* engine = makeEngineConverter(index, direction);
    if (engine == nullptr || engine->GetStatus() != kNlsOk) {
        ReleaseEncodingConverter(engine);
        return;  // not ready: the converters keep to the engine
    }
    unsigned written = 0, used = 0;
    if (direction == kIntoUCS2) {
        unsigned char bytes[255];
        for (unsigned b = 1; b < 256; ++b) bytes[b - 1] = static_cast<unsigned char>(b);
        unsigned char units[2 * 255 + 2];
        long status = engine->Convert(units, &written, sizeof units, bytes, 255, &used);
        x.toUcs2[0] = 0;  // never read: a zero byte ends the conversion
        if (status == kNlsOk && written == 2 * 255) {
            std::memcpy(x.toUcs2 + 1, units, 2 * 255);
            for (unsigned b = 1; b < 256; ++b) {
                unsigned char* bytes = x.toUtf8[b];
                unsigned char* end = bytes;
                if (!isSurrogateUnit(x.toUcs2[b])) appendUtf8Unit(end, x.toUcs2[b]);
                bytes[3] = static_cast<uint8_t>(end - bytes);
            }
            x.intoReady.store(true, std::memory_order_release);
        }
    } else {
        // The engine writes a unit while two bytes of room are left: one byte more than the units.
        auto* all = new (std::nothrow) unsigned char[2 * 65536 + 65537];
        if (all != nullptr) {
            unsigned char* bytesOut = all + 2 * 65536;
            for (unsigned u = 0; u < 65536; ++u) {
                uint16_t unit = static_cast<uint16_t>(u);
                std::memcpy(all + 2 * u, &unit, 2);
            }
            long status = engine->Convert(bytesOut, &written, 65537, all, 2 * 65536, &used);
            if (status == kNlsOk && written == 65536) {
                std::memcpy(x.fromUcs2, bytesOut, 65536);
                x.outOfReady.store(true, std::memory_order_release);
            }
            delete[] all;
        }
    }
    ReleaseEncodingConverter(engine);
}

TEncodingConverter* MakeConverter(SetIndex index, char direction) {
    if (gModuleReference.load() == 0) Init_ResModule();
    bool into = direction == kIntoUCS2;
    std::call_once(gIndexBuilt[index][into ? 0 : 1], buildIndex, index, direction);
    const SingleByteIndex& built = gIndexes[index];
    const std::atomic<bool>& ready = into ? built.intoReady : built.outOfReady;
    const SingleByteSet& set = kSets[index];
    return new (std::nothrow) TSingleByteEncodingConverter(
        into ? set.name : kUCS2Name, into ? kUCS2Name : set.name, &set.tableSet,
        kSingleByteFromUcs2List, kSingleByteToUcs2List, set.tableSet.mainId, into ? 2 : 1,
        gResourceMap, gModuleReference.load(), direction,
        ready.load(std::memory_order_acquire) ? &built : nullptr);
}

}  // namespace

extern "C" {

#define VQ_SB_SET(SHORT, name, id, stem)                           \
    TEncodingConverter* NEW##SHORT##TOUNICODEENCODINGCONVERTER() { \
        return MakeConverter(k##SHORT, kIntoUCS2);                 \
    }                                                              \
    TEncodingConverter* NEWUNICODETO##SHORT##ENCODINGCONVERTER() { \
        return MakeConverter(k##SHORT, kOutOfUCS2);                \
    }
#include "single_byte_sets.inc"
#undef VQ_SB_SET

}  // extern "C"
