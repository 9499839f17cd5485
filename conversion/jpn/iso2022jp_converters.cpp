// ISO-2022-JP to and from UCS-2. The decoder turns JIS codes into Shift_JIS bytes and lets the
// inner Shift_JIS decoder write the units; the encoder lets the inner Shift_JIS encoder write
// Shift_JIS and turns that into escape sequences and JIS codes.
#include "iso2022jp_converters.h"

#include <cstdlib>
#include <cstring>

#include "japanese_tables.h"
#include "ucs2_units.h"
#include "vqjpn31.h"

namespace {

constexpr const char* kIso2022JpName = "ISO-2022-JP";
constexpr unsigned short kIso2022JpId = 515;
constexpr unsigned char kEsc = 0x1B;
// A Shift_JIS byte that is neither ASCII nor a lead byte: the inner decoder gives U+FFFD for it
// alone. It stands for input that has no Shift_JIS form, so that every collected character is
// whole and the inner decoder never pairs it with the next one.
constexpr unsigned char kNoCharacter = 0x80;

bool IsShiftJisLead(unsigned char b) {
    return vqjpn::ShiftJis().toUcs2Rows[b] > 0;
}

// A byte read as itself (ASCII state): 8-bit bytes are not ISO-2022-JP; one that Shift_JIS would
// take as a lead byte would swallow the next character, so it becomes U+FFFD on its own.
unsigned char Plain(unsigned char b) {
    return IsShiftJisLead(b) ? kNoCharacter : b;
}

void JisToShiftJis(unsigned j1, unsigned j2, unsigned char* s) {
    s[0] = static_cast<unsigned char>((j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0));
    if (j1 % 2 == 1)
        s[1] = static_cast<unsigned char>(j2 + (j2 < 0x60 ? 0x1F : 0x20));
    else
        s[1] = static_cast<unsigned char>(j2 + 0x7E);
}

void ShiftJisToJis(unsigned s1, unsigned s2, unsigned char* j) {
    j[0] = static_cast<unsigned char>(2 * (s1 - (s1 < 0xA0 ? 0x70 : 0xB0)) - (s2 < 0x9F ? 1 : 0));
    if (s2 < 0x80)
        j[1] = static_cast<unsigned char>(s2 - 0x1F);
    else if (s2 < 0x9F)
        j[1] = static_cast<unsigned char>(s2 - 0x20);
    else
        j[1] = static_cast<unsigned char>(s2 - 0x7E);
}

bool IsJisByte(unsigned char b) {
    return b >= 0x21 && b <= 0x7E;
}

long InnerStatus(TEncodingConverter* inner) {
    return inner != nullptr ? inner->GetStatus() : NLS_NEW_CONVERTER_FAILED;
}

}  // namespace

// ---- ISO-2022-JP to UCS-2 ----

TISO2022JPToUnicodeEncodingConverter::TISO2022JPToUnicodeEncodingConverter()
    : TEncodingConverter(kIso2022JpName, kUCS2Name, nullptr, nullptr, nullptr, kIso2022JpId, 2, nullptr,
                         0, kIntoUCS2),
      fShiftState(kJisStateAscii),
      fInner(NEWSJISTOUNICODEENCODINGCONVERTER()) {
    fStatus = InnerStatus(fInner);
}

TISO2022JPToUnicodeEncodingConverter::~TISO2022JPToUnicodeEncodingConverter() {
    ::ReleaseEncodingConverter(fInner);
}

long TISO2022JPToUnicodeEncodingConverter::TargetBufferSize(const unsigned char* src,
                                                            unsigned srcLen, unsigned* size) {
    if (fInner == nullptr) return NLS_NEW_CONVERTER_FAILED;
    return fInner->TargetBufferSize(src, srcLen, size);
}

void TISO2022JPToUnicodeEncodingConverter::Flush(unsigned char* dst, unsigned dstMax, unsigned* out,
                                                 const unsigned char* bytes, unsigned* count) {
    if (*count == 0) return;
    unsigned written = 0;
    unsigned used = 0;
    // Only whole characters are collected and the room was budgeted: the inner decoder takes all.
    fInner->Convert(dst + *out, &written, dstMax - *out, bytes, *count, &used);
    *out += written;
    *count = 0;
}

long TISO2022JPToUnicodeEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                   unsigned dstMax, const unsigned char* src,
                                                   unsigned srcLen, unsigned* used) {
    if (ClearCountsAndCheck(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    if (fInner == nullptr) return NLS_NEW_CONVERTER_FAILED;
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
            unsigned left = srcLen - in;
            if (left < 3) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;  // the escape may end in the next call
                break;
            }
            unsigned char b1 = src[in + 1];
            unsigned char b2 = src[in + 2];
            if (b1 == '(' && (b2 == 'B' || b2 == 'J')) {
                fShiftState = kJisStateAscii;
                in += 3;
                continue;
            }
            if (b1 == '(' && b2 == 'I') {
                fShiftState = kJisStateKatakana;
                in += 3;
                continue;
            }
            if (b1 == '$' && (b2 == '@' || b2 == 'B')) {
                fShiftState = kJisStateJis0208;
                in += 3;
                continue;
            }
            if (b1 == '$' && b2 == '(') {
                if (left < 4) {
                    result = NLS_CONVERSION_SOURCE_EXHAUSTED;
                    break;
                }
                if (src[in + 3] == 'D') {
                    fShiftState = kJisStateJis0212;
                    in += 4;
                    continue;
                }
            }
            ++in;  // the ESC is consumed
            if (b1 == '(' || (b1 == '$' && b2 == '(')) {
                result = NLS_CONVERSION_SOURCE_EXHAUSTED;  // a designation not listed
                break;
            }
            continue;  // designates nothing: what follows is text in the current state
        }
        if (b == 0x0A || b == 0x10) {
            fShiftState = kJisStateAscii;
            bytes[n++] = b;
            ++in;
            --room;
            continue;
        }
        if (fShiftState == kJisStateJis0208 || fShiftState == kJisStateJis0212) {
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
            if (!IsJisByte(b) || !IsJisByte(j2)) {
                // Not a JIS code: only the first byte goes, so an escape after it is still read.
                bytes[n++] = kNoCharacter;
                ++in;
                --room;
                continue;
            }
            if (fShiftState == kJisStateJis0212) {
                Flush(dst, dstMax, &out, bytes, &n);
                StoreUnit(dst + out, vqjpn::DecodeJis0212(b, j2));
                out += 2;
            } else {
                unsigned char s[2];
                JisToShiftJis(b, j2, s);
                if (IsShiftJisLead(s[0])) {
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
        if (fShiftState == kJisStateKatakana && b >= 0x21 && b <= 0x5F)
            bytes[n++] = static_cast<unsigned char>(b | 0x80);  // the Shift_JIS half-width byte
        else
            bytes[n++] = Plain(b);
        ++in;
        --room;
    }
    Flush(dst, dstMax, &out, bytes, &n);
    std::free(bytes);
    EndUnits(dst, dstMax, out, written, in, used);
    return result;
}

// ---- UCS-2 to ISO-2022-JP ----

TUnicodeToISO2022JPEncodingConverter::TUnicodeToISO2022JPEncodingConverter()
    : TEncodingConverter(kUCS2Name, kIso2022JpName, nullptr, nullptr, nullptr, kIso2022JpId, 2, nullptr,
                         0, kIntoUCS2),
      fShiftState(kJisStateAscii),
      fInner(NEWUNICODETOSJISENCODINGCONVERTER()) {
    fStatus = InnerStatus(fInner);
}

TUnicodeToISO2022JPEncodingConverter::~TUnicodeToISO2022JPEncodingConverter() {
    ::ReleaseEncodingConverter(fInner);
}

long TUnicodeToISO2022JPEncodingConverter::TargetBufferSize(const unsigned char* src,
                                                            unsigned srcLen, unsigned* size) {
    if (fInner == nullptr) return NLS_NEW_CONVERTER_FAILED;
    unsigned inner = 0;
    long status = fInner->TargetBufferSize(src, srcLen, &inner);
    if (size != nullptr) *size = 4 * inner + 6;
    return status;
}

long TUnicodeToISO2022JPEncodingConverter::Convert(unsigned char* dst, unsigned* written,
                                                   unsigned dstMax, const unsigned char* src,
                                                   unsigned srcLen, unsigned* used) {
    if (ClearCountsAndCheck(dst, written, dstMax, src, srcLen, used)) return NLS_PARAM_ERROR;
    if (fInner == nullptr) return NLS_NEW_CONVERTER_FAILED;
    unsigned sjisMax = dstMax / 2;
    auto* sjis = static_cast<unsigned char*>(std::malloc(sjisMax + 1));
    if (sjis == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    unsigned sjisLen = 0;
    unsigned innerUsed = 0;
    if (sjisMax > 0) fInner->Convert(sjis, &sjisLen, sjisMax, src, srcLen, &innerUsed);

    unsigned out = 0;
    auto designate = [&](uint16_t state, const char* escape) {
        if (fShiftState == state) return true;
        if (dstMax - out < 3) return false;
        std::memcpy(dst + out, escape, 3);
        out += 3;
        fShiftState = state;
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
            ShiftJisToJis(c, sjis[i + 1], dst + out);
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
    } else if (result == kNlsOk && fShiftState != kJisStateAscii) {
        if (!designate(kJisStateAscii, "\x1B(B")) result = kNlsPartial;  // closes in the next call
    }
    EndBytes(dst, dstMax, out, written, 2 * units, used);
    if (result == kNlsOk && *used != srcLen) result = kNlsPartial;
    return result;
}
