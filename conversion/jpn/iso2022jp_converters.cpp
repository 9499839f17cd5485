// ISO-2022-JP to and from UCS-2. The decoder turns JIS codes into Shift_JIS bytes and lets the
// inner Shift_JIS decoder write the units; the encoder lets the inner Shift_JIS encoder write
// Shift_JIS and turns that into escape sequences and JIS codes.
#include "iso2022jp_converters.h"

#include <cstdlib>
#include <cstring>

#include "japanese_tables.h"
#include "ucs2_units.h"
#include "vqcommon/vq_assert.h"
#include "vqjpn31.h"

namespace {

constexpr const char* kIso2022JpName = "ISO-2022-JP";
constexpr unsigned short kIso2022JpId = 515;
constexpr unsigned char kEsc = 0x1B;
// A Shift_JIS byte that is neither ASCII nor a lead byte: the inner decoder gives U+FFFD for it
// alone. It stands for input that has no Shift_JIS form, so that every collected character is
// whole and the inner decoder never pairs it with the next one.
constexpr unsigned char kNoCharacter = 0x80;

bool isShiftJisLead(unsigned char b) {
    return vqjpn::shiftJis().toUcs2Rows[b] > 0;
}

// A byte read as itself (ASCII state): 8-bit bytes are not ISO-2022-JP; one that Shift_JIS would
// take as a lead byte would swallow the next character, so it becomes U+FFFD on its own.
unsigned char plainByte(unsigned char b) {
    return isShiftJisLead(b) ? kNoCharacter : b;
}

void jisToShiftJis(unsigned j1, unsigned j2, unsigned char* s) {
    s[0] = static_cast<unsigned char>((j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0));
    if (j1 % 2 == 1)
        s[1] = static_cast<unsigned char>(j2 + (j2 < 0x60 ? 0x1F : 0x20));
    else
        s[1] = static_cast<unsigned char>(j2 + 0x7E);
}

void shiftJisToJis(unsigned s1, unsigned s2, unsigned char* j) {
    j[0] = static_cast<unsigned char>(2 * (s1 - (s1 < 0xA0 ? 0x70 : 0xB0)) - (s2 < 0x9F ? 1 : 0));
    if (s2 < 0x80)
        j[1] = static_cast<unsigned char>(s2 - 0x1F);
    else if (s2 < 0x9F)
        j[1] = static_cast<unsigned char>(s2 - 0x20);
    else
        j[1] = static_cast<unsigned char>(s2 - 0x7E);
}

bool isJisByte(unsigned char b) {
    return b >= 0x21 && b <= 0x7E;
}

long innerStatus(TEncodingConverter* inner) {
    return inner != nullptr ? inner->GetStatus() : NLS_NEW_CONVERTER_FAILED;
}

// What an escape sequence did.
enum class Escape {
    kDesignated,  // a listed designation: the shift state changed
    kNothing,     // ESC followed by no designation: only the ESC is taken, the rest is text
    kCut,         // the input ends inside the sequence, which may end in the next call
    kUnlisted,    // a designation the converter does not know: only the ESC is taken
};

// Reads the escape sequence at s (left bytes, s[0] the ESC) into *shiftState; *taken receives
// the bytes it consumed.
Escape readEscape(const unsigned char* s, unsigned left, uint16_t* shiftState, unsigned* taken) {
    VQ_ASSERT(left >= 1 && s[0] == kEsc);
    *taken = 0;
    if (left < 3) return Escape::kCut;
    const unsigned char b1 = s[1];
    const unsigned char b2 = s[2];
    uint16_t designated = 0;
    if (b1 == '(' && (b2 == 'B' || b2 == 'J')) designated = kJisStateAscii;
    if (b1 == '(' && b2 == 'I') designated = kJisStateKatakana;
    if (b1 == '$' && (b2 == '@' || b2 == 'B')) designated = kJisStateJis0208;
    if (designated != 0) {
        *shiftState = designated;
        *taken = 3;
        return Escape::kDesignated;
    }
    if (b1 == '$' && b2 == '(') {
        if (left < 4) return Escape::kCut;
        if (s[3] == 'D') {
            *shiftState = kJisStateJis0212;
            *taken = 4;
            return Escape::kDesignated;
        }
    }
    *taken = 1;  // the ESC is consumed
    if (b1 == '(' || (b1 == '$' && b2 == '(')) return Escape::kUnlisted;
    return Escape::kNothing;  // what follows is text in the current state
}

}  // namespace

// ---- ISO-2022-JP to UCS-2 ----

TISO2022JPToUnicodeEncodingConverter::TISO2022JPToUnicodeEncodingConverter()
    : TEncodingConverter(kIso2022JpName, kUCS2Name, nullptr, nullptr, nullptr, kIso2022JpId, 2,
                         nullptr, 0, kIntoUCS2),
      shiftState_(kJisStateAscii),
      inner_(NEWSJISTOUNICODEENCODINGCONVERTER()) {
    status_ = innerStatus(inner_);
}

TISO2022JPToUnicodeEncodingConverter::~TISO2022JPToUnicodeEncodingConverter() {
    ::ReleaseEncodingConverter(inner_);
}

long TISO2022JPToUnicodeEncodingConverter::TargetBufferSize(const unsigned char* src,
                                                            unsigned srcLen, unsigned* size) {
    if (inner_ == nullptr) return NLS_NEW_CONVERTER_FAILED;
    return inner_->TargetBufferSize(src, srcLen, size);
}

long TISO2022JPToUnicodeEncodingConverter::flushCollected(unsigned char* dst, unsigned dstMax,
                                                          unsigned* out, const unsigned char* bytes,
                                                          unsigned* count) {
    if (*count == 0) return kNlsOk;
    unsigned written = 0;
    unsigned used = 0;
    const long status = inner_->Convert(dst + *out, &written, dstMax - *out, bytes, *count, &used);
    // Only whole characters are collected and the room was budgeted: the inner decoder takes all.
    VQ_ASSERT(used == *count);
    *out += written;
    *count = 0;
    return status;
}

long TISO2022JPToUnicodeEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                   unsigned dstMax, const unsigned char* src,
                                                   unsigned srcLen, unsigned* used) {
    if (clearCountsAndCheck(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    if (inner_ == nullptr) return NLS_NEW_CONVERTER_FAILED;
    // The room counts source bytes still allowed: each gives at most one unit, and stopping while
    // two are left keeps four bytes free for the inner decoder's last character.
    unsigned room = dstMax / 2;
    auto* bytes = static_cast<unsigned char*>(std::malloc(room + 1));
    if (bytes == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;

    long result = kNlsOk;
    unsigned n = 0;  // Shift_JIS bytes collected and not yet decoded
    unsigned in = 0;
    unsigned out = 0;
    while (in < srcLen) {
        if (room < 2) {
            result = kNlsPartial;
            break;
        }
        unsigned char b = src[in];
        if (b == kEsc) {
            unsigned taken = 0;
            const Escape escape = readEscape(src + in, srcLen - in, &shiftState_, &taken);
            in += taken;
            if (escape == Escape::kCut || escape == Escape::kUnlisted) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            continue;
        }
        if (b == 0x0A || b == 0x10) {
            shiftState_ = kJisStateAscii;
            bytes[n++] = b;
            ++in;
            --room;
            continue;
        }
        if (shiftState_ == kJisStateJis0208 || shiftState_ == kJisStateJis0212) {
            if (b < 0x21) {  // controls and space stand for themselves
                bytes[n++] = b;
                ++in;
                --room;
                continue;
            }
            if (srcLen - in < 2) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            unsigned char j2 = src[in + 1];
            if (!isJisByte(b) || !isJisByte(j2)) {
                // Not a JIS code: only the first byte goes, so an escape after it is still read.
                bytes[n++] = kNoCharacter;
                ++in;
                --room;
                continue;
            }
            if (shiftState_ == kJisStateJis0212) {
                const long flushed = flushCollected(dst, dstMax, &out, bytes, &n);
                if (flushed != kNlsOk) {
                    result = flushed;
                    break;
                }
                VQ_ASSERT(dstMax - out >= 2);
                storeUnit(dst + out, vqjpn::decodeJis0212(b, j2));
                out += 2;
            } else {
                unsigned char s[2];
                jisToShiftJis(b, j2, s);
                if (isShiftJisLead(s[0])) {
                    bytes[n++] = s[0];
                    bytes[n++] = s[1];
                } else {
                    bytes[n++] = kNoCharacter;  // a JIS row that Shift_JIS does not reach
                }
            }
            in += 2;
            room -= 2;
            continue;
        }
        if (shiftState_ == kJisStateKatakana && b >= 0x21 && b <= 0x5F)
            bytes[n++] = static_cast<unsigned char>(b | 0x80);  // the Shift_JIS half-width byte
        else
            bytes[n++] = plainByte(b);
        ++in;
        --room;
    }
    // At the normal end the status is the inner decoder's.
    const long flushed = flushCollected(dst, dstMax, &out, bytes, &n);
    if (result == kNlsOk) result = flushed;
    std::free(bytes);
    endUnits(dst, dstMax, out, written, in, used);
    return result;
}

// ---- UCS-2 to ISO-2022-JP ----

TUnicodeToISO2022JPEncodingConverter::TUnicodeToISO2022JPEncodingConverter()
    : TEncodingConverter(kUCS2Name, kIso2022JpName, nullptr, nullptr, nullptr, kIso2022JpId, 2,
                         nullptr, 0, kIntoUCS2),
      shiftState_(kJisStateAscii),
      inner_(NEWUNICODETOSJISENCODINGCONVERTER()) {
    status_ = innerStatus(inner_);
}

TUnicodeToISO2022JPEncodingConverter::~TUnicodeToISO2022JPEncodingConverter() {
    ::ReleaseEncodingConverter(inner_);
}

long TUnicodeToISO2022JPEncodingConverter::TargetBufferSize(const unsigned char* src,
                                                            unsigned srcLen, unsigned* size) {
    if (inner_ == nullptr) return NLS_NEW_CONVERTER_FAILED;
    unsigned inner = 0;
    long status = inner_->TargetBufferSize(src, srcLen, &inner);
    if (size != nullptr) *size = 4 * inner + 6;
    return status;
}

long TUnicodeToISO2022JPEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                   unsigned dstMax, const unsigned char* src,
                                                   unsigned srcLen, unsigned* used) {
    if (clearCountsAndCheck(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    if (inner_ == nullptr) return NLS_NEW_CONVERTER_FAILED;
    unsigned sjisMax = dstMax / 2;
    auto* sjis = static_cast<unsigned char*>(std::malloc(sjisMax + 1));
    if (sjis == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    unsigned sjisLen = 0;
    unsigned innerUsed = 0;
    if (sjisMax > 0) inner_->Convert(sjis, &sjisLen, sjisMax, src, srcLen, &innerUsed);

    unsigned out = 0;
    auto designate = [&](uint16_t state, const char* escape) {
        if (shiftState_ == state) return true;
        if (dstMax - out < 3) return false;
        std::memcpy(dst + out, escape, 3);
        out += 3;
        shiftState_ = state;
        return true;
    };

    // The inner encoder writes one Shift_JIS character per unit, so the units written out are
    // counted by characters: that count, not the inner encoder's, is what this call consumed.
    long result = kNlsOk;
    unsigned units = 0;
    unsigned i = 0;
    bool full = false;
    while (i < sjisLen && !full) {
        unsigned char c = sjis[i];
        if (c >= 0xA1 && c <= 0xDF) {
            // Room for the byte and for the closing ESC ( B.
            full = !designate(kJisStateKatakana, "\x1B(I") || dstMax - out < 4;
            if (full) break;
            dst[out++] = c & 0x7F;
            i += 1;
        } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) {
            if (sjisLen - i < 2) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                break;
            }
            full = !designate(kJisStateJis0208, "\x1B$B") || dstMax - out < 5;
            if (full) break;
            shiftJisToJis(c, sjis[i + 1], dst + out);
            out += 2;
            i += 2;
        } else {
            full = !designate(kJisStateAscii, "\x1B(B") || dstMax - out < 1;
            if (full) break;
            dst[out++] = c < 0x80 ? c : '?';  // the inner encoder writes no other byte
            i += 1;
        }
        ++units;
    }
    std::free(sjis);
    if (full) {
        result = kNlsPartial;
    } else if (result == kNlsOk && shiftState_ != kJisStateAscii) {
        if (!designate(kJisStateAscii, "\x1B(B")) result = kNlsPartial;  // closes in the next call
    }
    endBytes(dst, dstMax, out, written, 2 * units, used);
    if (result == kNlsOk && *used != srcLen) result = kNlsPartial;
    return result;
}
