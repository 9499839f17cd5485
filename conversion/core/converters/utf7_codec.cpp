// Base64-run encoder and decoder for UTF-7 (optional characters written directly, a run at the
// end of the input closed by padding alone) and for the IMAP form (runs always closed by "-").
#include "utf7_codec.h"

#include <cstdint>
#include <cstring>

#include "ucs2_units.h"
#include "utf7_sets.h"
#include "vqcommon/vq_assert.h"

namespace {

struct FormTraits {
    unsigned char shift;
    const char* alphabet;
    bool imap;
};

FormTraits traitsOf(UTF7Form form) {
    if (form == UTF7Form::kImap) return {'&', kModifiedUTF7Base64, true};
    return {'+', kUTF7Base64, false};
}

int base64Index(const FormTraits& f, unsigned char c) {
    if (c >= 0x80) return -1;
    return f.imap ? modified_invbase64[c] : invbase64[c];
}

bool needsShift(const FormTraits& f, unsigned short unit) {
    if (f.imap) return unit >= 0x7F || requiresShift[unit];
    return unit > 0x7F || mustshiftopt[unit];
}

// Pending bits of an open run: at most 4 after each unit is written out.
struct Run {
    bool open = false;
    uint32_t bits = 0;
    int count = 0;
};

// Writes the pending bits, zero-padded, as one more character.
unsigned flushPadded(const FormTraits& f, Run& run, unsigned char* out) {
    if (run.count == 0) return 0;
    out[0] = static_cast<unsigned char>(f.alphabet[(run.bits << (6 - run.count)) & 63]);
    run.bits = 0;
    run.count = 0;
    return 1;
}

// What one step of the decoder did: read on, reached the end of what it may read, or stopped
// before a byte it could not take (the target is full, or an IMAP run ends with bits pending).
enum class DecodeStep { kGoOn, kEnded, kStopped };

// The decoder of one call: where it reads and writes, the run it is in, and the point a stopped
// call rolls back to.
struct Decoder {
    const FormTraits f;
    unsigned char* const dst;
    const unsigned dstMax;
    const unsigned char* const src;
    const unsigned srcLen;
    const bool carrying;  // a run open at the end of the input goes on in the next call
    unsigned in = 0, out = 0;
    bool malformed = false;
    bool inRun = false, runHadChars = false, runProduced = false;
    uint32_t bits = 0;
    int nbits = 0;
    // Where a stopped call rolls back to: outside a run, or (IMAP) inside one with nothing pending.
    struct Clean {
        unsigned in, out;
        bool inRun, malformed;
    } clean{0, 0, false, false};

    // Inside a run: one base64 character, or the end of the run.
    DecodeStep stepInRun() {
        VQ_ASSERT(inRun && nbits >= 0 && nbits < 16);
        const bool atEnd = in == srcLen;
        const int v = atEnd ? -1 : base64Index(f, src[in]);
        if (v >= 0) {
            if (nbits + 6 >= 16 && dstMax - out < 2) return DecodeStep::kStopped;
            bits = (bits << 6) | static_cast<uint32_t>(v);
            nbits += 6;
            runHadChars = true;
            if (nbits >= 16) {
                nbits -= 16;
                VQ_ASSERT(dstMax - out >= 2);
                storeUnit(dst + out, static_cast<unsigned short>(bits >> nbits));
                out += 2;
                runProduced = true;
                bits &= (1u << nbits) - 1;
            }
            ++in;
            if (f.imap && nbits == 0 && runProduced) clean = {in, out, true, malformed};
            return DecodeStep::kGoOn;
        }
        if (atEnd && carrying) return DecodeStep::kEnded;  // the run goes on in the next call
        if (atEnd && f.imap) {
            // The run may go on in the next call; keep it only where no bits are pending.
            return nbits != 0 || !runProduced ? DecodeStep::kStopped : DecodeStep::kEnded;
        }
        const bool dash = !atEnd && src[in] == '-';
        if (dash && !runHadChars) {
            if (dstMax - out < 2) return DecodeStep::kStopped;
            storeUnit(dst + out, f.shift);  // "+-" and "&-" stand for the shift character
            out += 2;
        } else if (!runProduced) {
            malformed = true;
        }
        if (bits != 0) malformed = true;  // padding bits must be zero
        inRun = false;
        bits = 0;
        nbits = 0;
        if (dash) ++in;
        clean = {in, out, false, malformed};
        return atEnd ? DecodeStep::kEnded : DecodeStep::kGoOn;
    }

    // Outside a run: the shift character, or one character that stands for itself.
    DecodeStep stepOutsideRun() {
        VQ_ASSERT(!inRun);
        if (in == srcLen) return DecodeStep::kEnded;
        const unsigned char c = src[in];
        if (c == f.shift) {
            inRun = true;
            runHadChars = runProduced = false;
            ++in;
            return DecodeStep::kGoOn;
        }
        if (dstMax - out < 2) return DecodeStep::kStopped;
        storeUnit(dst + out, c);
        out += 2;
        if (c > 0x7F) malformed = true;
        ++in;
        clean = {in, out, false, malformed};
        return DecodeStep::kGoOn;
    }
};

}  // namespace

long encodeUTF7Form(UTF7Form form, int* shiftState, unsigned char* dst, unsigned* written,
                    unsigned dstMax, const unsigned char* src, unsigned srcLen, unsigned* used,
                    UTF7Run* carry) {
    if (badConversionArguments(dst, written, src, used)) return NLS_PARAM_ERROR;
    const FormTraits f = traitsOf(form);
    const unsigned units = srcLen / 2;
    unsigned done = 0, out = 0;
    Run run;  // without a carried run every call ends with its run closed
    if (carry != nullptr) {
        run.open = carry->open;
        run.bits = carry->bits;
        run.count = carry->count;
    }
    while (done < units) {
        const unsigned short unit = loadUnit(src + 2 * done);
        const bool last = done + 1 == units;
        unsigned char piece[8];
        unsigned n = 0;
        Run next = run;
        if (f.imap && unit == '&') {
            if (next.open) {
                n += flushPadded(f, next, piece + n);
                piece[n++] = '-';
                next.open = false;
            }
            piece[n++] = '&';
            piece[n++] = '-';
        } else if (needsShift(f, unit)) {
            if (!next.open) {
                piece[n++] = f.shift;
                if (!f.imap && unit == '+') piece[n++] = '-';
                next.open = f.imap || unit != '+';
            }
            if (next.open) {
                next.bits = (next.bits << 16) | unit;
                next.count += 16;
                while (next.count >= 6) {
                    next.count -= 6;
                    piece[n++] =
                        static_cast<unsigned char>(f.alphabet[(next.bits >> next.count) & 63]);
                }
                next.bits &= (1u << next.count) - 1;
            }
        } else {
            if (next.open) {
                n += flushPadded(f, next, piece + n);
                if (f.imap || base64Index(f, static_cast<unsigned char>(unit)) >= 0 ||
                    unit == '-') {
                    piece[n++] = '-';
                }
                next.open = false;
            }
            piece[n++] = static_cast<unsigned char>(unit);
        }
        // Keep room to close a run left open: padding, and "-" unless plain UTF-7 ends its input.
        unsigned reserve = 0;
        if (next.open && carry == nullptr)
            reserve = (next.count > 0 ? 1 : 0) + ((f.imap || !last) ? 1 : 0);
        if (n + reserve > dstMax - out) break;
        std::memcpy(dst + out, piece, n);
        out += n;
        run = next;
        ++done;
    }
    if (carry != nullptr) {
        carry->open = run.open;
        carry->bits = run.bits;
        carry->count = run.count;
    } else if (run.open) {
        out += flushPadded(f, run, dst + out);
        if (f.imap || done < units) dst[out++] = '-';
        run.open = false;
    }
    if (shiftState != nullptr) *shiftState = 0;
    *written = out;
    *used = 2 * done;
    const bool terminated = out < dstMax;
    if (terminated) dst[out] = 0;
    if (2 * done != srcLen || !terminated) return kNlsPartial;
    return kNlsOk;
}

long decodeUTF7Form(UTF7Form form, int* shiftState, unsigned char* dst, unsigned* written,
                    unsigned dstMax, const unsigned char* src, unsigned srcLen, unsigned* used,
                    UTF7Run* carry) {
    if (badConversionArguments(dst, written, src, used)) return NLS_PARAM_ERROR;
    Decoder d{traitsOf(form), dst, dstMax, src, srcLen, carry != nullptr};
    // A run resumed from the previous call has already produced units and has no pending bits.
    d.inRun = d.f.imap && shiftState != nullptr && *shiftState != 0;
    d.runHadChars = d.runProduced = d.inRun;
    if (carry != nullptr) {
        d.inRun = carry->open;
        d.runHadChars = carry->hadChars;
        d.runProduced = carry->produced;
        d.bits = carry->bits;
        d.nbits = carry->count;
    }
    d.clean = {0, 0, d.inRun, false};

    DecodeStep step = DecodeStep::kGoOn;
    while (step == DecodeStep::kGoOn) step = d.inRun ? d.stepInRun() : d.stepOutsideRun();
    VQ_ASSERT(d.in <= srcLen && d.out <= dstMax);

    if (carry != nullptr) {
        // Every stop above comes before the byte it could not take, so the state is exact there.
        carry->open = d.inRun;
        carry->hadChars = d.runHadChars;
        carry->produced = d.runProduced;
        carry->bits = d.bits;
        carry->count = d.nbits;
    } else if (step == DecodeStep::kStopped) {
        d.in = d.clean.in;
        d.out = d.clean.out;
        d.inRun = d.clean.inRun;
        d.malformed = d.clean.malformed;
    }
    if (d.f.imap && shiftState != nullptr) *shiftState = d.inRun ? 1 : 0;
    *written = d.out;
    *used = d.in;
    const bool terminated = dstMax - d.out >= 2;
    if (terminated) storeUnit(dst + d.out, 0);
    if (d.in != srcLen) return kNlsPartial;
    if (d.malformed) return NLS_BAD_CONVERSION_SOURCE;
    return terminated ? kNlsOk : kNlsPartial;
}

long finishUTF7Encoding(UTF7Run* run, unsigned char* dst, unsigned* written, unsigned dstMax) {
    *written = 0;
    if (!run->open) return kNlsOk;
    if (run->count > 0) {
        if (dst == nullptr || dstMax == 0) return kNlsPartial;
        Run pending;
        pending.bits = run->bits;
        pending.count = run->count;
        *written = flushPadded(traitsOf(UTF7Form::kRfc2152), pending, dst);
        if (*written < dstMax) dst[*written] = 0;
    }
    *run = UTF7Run{};
    return kNlsOk;
}

long finishUTF7Decoding(UTF7Run* run) {
    // As at the end of one whole text: the run must have given a unit and left only zero bits.
    const bool malformed = run->open && (!run->produced || run->bits != 0);
    *run = UTF7Run{};
    return malformed ? NLS_BAD_CONVERSION_SOURCE : kNlsOk;
}
