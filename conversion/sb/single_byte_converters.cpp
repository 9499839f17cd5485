// The 46 factories of libvqsb31: each makes a plain TEncodingConverter that runs the table engine
// over one generated mapping table per direction. Tables, table sets and the module reference are
// internal, so this library links beside the others into one program.
#include <atomic>
#include <cstdint>
#include <new>

#include "t_encoding_converter.h"
#include "utable.h"
#include "vqsb31.h"

namespace {

#include "../tables/singlebyte_utables.inc"

constexpr const char* kUCS2 = "ISO-10646-UCS-2";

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

TEncodingConverter* MakeConverter(SetIndex index, char direction) {
    if (gModuleReference.load() == 0) Init_ResModule();
    const SingleByteSet& set = kSets[index];
    bool into = direction == kIntoUCS2;
    return new (std::nothrow)
        TEncodingConverter(into ? set.name : kUCS2, into ? kUCS2 : set.name, &set.tableSet,
                           kSingleByteFromUcs2List, kSingleByteToUcs2List, set.tableSet.mainId,
                           into ? 2 : 1, gResourceMap, gModuleReference.load(), direction);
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
