// The x-mac-roman converters: plain TEncodingConverter objects on the table engine,
// with the core's built-in table lists (Latin-1 and x-mac-roman) and resource map.
#include <cstdint>
#include <new>

#include "builtin_factories.h"
#include "ucs2_units.h"
#include "utable.h"

namespace {

#include "tables/core_utables.inc"

constexpr unsigned short kMacRomanId = 6;
constexpr const char* kMacRomanName = "x-mac-roman";

const UnicodeTableSet kMacRomanTableSet = {
    kMacRomanId, {{kMacRomanId, 0x00, 0xFF}, {0, 0xFF, 0x00}, {0, 0xFF, 0x00}, {0, 0xFF, 0x00}}};

// Only its presence matters to the engine (tables load at construction when one is given).
resourceMapTable gCoreResourceMap[] = {
    {2, "L8859-1.UF", "L8859-1.UT"}, {kMacRomanId, "MACROMAN.UF", "MACROMAN.UT"}, {0, "", ""}};

}  // namespace

extern "C" {

TEncodingConverter* NEWMACROMANTOUNICODEENCODINGCONVERTER() {
    gCoreModuleReferenced.store(1, std::memory_order_relaxed);
    return new (std::nothrow) TEncodingConverter(
        kMacRomanName, kUCS2Name, &kMacRomanTableSet, kCoreFromUcs2List, kCoreToUcs2List,
        kMacRomanId, 2, gCoreResourceMap, gCoreModuleReferenced.load(), kIntoUCS2);
}

TEncodingConverter* NEWUNICODETOMACROMANENCODINGCONVERTER() {
    gCoreModuleReferenced.store(1, std::memory_order_relaxed);
    return new (std::nothrow) TEncodingConverter(
        kUCS2Name, kMacRomanName, &kMacRomanTableSet, kCoreFromUcs2List, kCoreToUcs2List,
        kMacRomanId, 1, gCoreResourceMap, gCoreModuleReferenced.load(), kOutOfUCS2);
}

}  // extern "C"
