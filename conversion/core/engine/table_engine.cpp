// The general table-driven engine inside TEncodingConverter: loading a converter's
// table set at construction, and the conversions into and out of UCS-2 over up to four character
// sets, each a mapping table (uTable) and a shift table (uShiftTable).
#include <cstring>

#include "t_encoding_converter.h"
#include "ucs2_units.h"
#include "utable.h"

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

void clearSet(uTableSet* set) {
    for (int i = 0; i < 4; ++i) {
        set->tables[i] = nullptr;
        set->shiftTables[i] = nullptr;
        set->slots[i] = UnicodeTableSlot{0, 0xFF, 0x00};
    }
}

}  // namespace

long TEncodingConverter::LoadUCS2TableSet(unsigned short, uTableSet* set, char direction) {
    clearSet(set);
    loadedCount_ = 0;
    if (tableSet_ == nullptr) return kNlsTableMissing;
    for (int i = 0; i < 4 && tableSet_->slots[i].id != 0; ++i) {
        const UnicodeTableSlot& slot = tableSet_->slots[i];
        const uTable* table =
            direction == kOutOfUCS2 ? LoadFromUCS2Table(slot.id) : LoadToUCS2Table(slot.id);
        if (table == nullptr) return kNlsTableMissing;  // unusable: conversions report it
        set->slots[i] = slot;
        set->tables[i] = table;
        set->shiftTables[i] = uShiftTableForId(slot.id);
        loadedCount_ = static_cast<unsigned short>(i + 1);
    }
    return kNlsOk;
}

const uTable* TEncodingConverter::LoadFromUCS2Table(unsigned short id) {
    return FindUTable(id, fromUCS2List_);
}

const uTable* TEncodingConverter::LoadToUCS2Table(unsigned short id) {
    return FindUTable(id, toUCS2List_);
}

void TEncodingConverter::UnloadUCS2TableSet(uTableSet* set, char) {
    // The tables are static data: nothing to release, only the slots to clear.
    if (set != nullptr) clearSet(set);
    loadedCount_ = 0;
}

long TEncodingConverter::ConvertToUnicode(unsigned char* dst, unsigned* written, unsigned dstMax,
                                          const unsigned char* src, unsigned srcLen,
                                          unsigned* used) {
    if (clearCountsAndCheck(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    if (status_ != kNlsOk) return status_;  // a table was missing at construction

    const uTableSet& set = toUCS2Set_;
    unsigned in = 0;
    unsigned out = 0;
    // At least 3 bytes: one unit, and the start of the terminator.
    while (in < srcLen && dstMax - out >= 3) {
        unsigned char b = src[in];
        if (b == 0) break;  // a zero byte ends the conversion (never consumed)
        uint16_t unit = b;
        unsigned take = 1;
        if (b >= 0x20) {
            unit = kReplacement;
            unsigned left = srcLen - in;
            // A character takes at most 4 bytes: clamping the 16-bit count hides none of it.
            uint16_t remaining = static_cast<uint16_t>(left > 0xFFFF ? 0xFFFF : left);
            for (unsigned s = 0; s < loadedCount_; ++s) {
                if (set.tables[s] == nullptr) continue;
                if (b < set.slots[s].firstByteLow || b > set.slots[s].firstByteHigh) continue;
                uint16_t code = 0;
                uint16_t length = 0;
                if (!uScan(set.shiftTables[s], nullptr, src + in, &code, remaining, &length))
                    continue;
                uint16_t mapped = kReplacement;
                if (uMapCode(set.tables[s], code, &mapped)) {
                    unit = mapped;
                    take = length;
                    break;
                }
            }
        }
        storeUnit(dst + out, unit);
        out += 2;
        in += take;
    }
    endUnits(dst, dstMax, out, written, in, used);
    return in == srcLen ? kNlsOk : kNlsPartial;
}

long TEncodingConverter::ConvertFromUnicode(unsigned char* dst, unsigned* written, unsigned dstMax,
                                            const unsigned char* src, unsigned srcLen,
                                            unsigned* used) {
    if (written != nullptr) *written = 0;
    if (used != nullptr) *used = 0;
    if (dst == nullptr || written == nullptr || used == nullptr || (src == nullptr && srcLen != 0))
        return NLS_PARAM_ERROR;
    if (status_ != kNlsOk) return status_;

    const uTableSet& set = fromUCS2Set_;
    unsigned units = srcLen / 2;
    unsigned i = 0;
    unsigned out = 0;
    for (; i < units && dstMax - out >= 2; ++i) {
        uint16_t u = loadUnit(src + 2 * i);
        bool mapped = false;
        bool done = false;
        for (unsigned s = 0; s < loadedCount_ && !mapped; ++s) {
            uint16_t code = 0;
            if (set.tables[s] == nullptr || !uMapCode(set.tables[s], u, &code)) continue;
            mapped = true;
            uint16_t length = 0;
            if (uGenerate(set.shiftTables[s], nullptr, code, dst + out, dstMax - out, &length)) {
                out += length;
                done = true;
            }
        }
        if (!done) {
            // Unmapped control units pass through; anything else, or a character whose bytes do
            // not fit, is written as "?" and consumed (by design of the engine).
            dst[out++] = (!mapped && u < 0x21) ? static_cast<unsigned char>(u) : '?';
        }
    }
    endBytes(dst, dstMax, out, written, 2 * i, used);
    return *used == srcLen ? kNlsOk : kNlsPartial;
}
