// Guesses Shift_JIS, EUC-JP or ISO-2022-JP from byte patterns, and counts the evidence for UTF-8
// and for JIS escapes. The rules follow the lead-byte ranges where the encodings differ.
#include "nls_detect.h"

namespace {

constexpr unsigned char kEsc = 0x1B;

// The answers of isSJIS and isEUCJP: the bytes fit only that encoding, contradict it, or ran out
// before a decision.
constexpr int kFitsOnly = 1;
constexpr int kContradicts = 0;
constexpr int kRanOut = -1;

// detect_JCSID's answers besides the character-set ids: the bytes contradict both multi-byte
// encodings, or nothing was decided.
constexpr unsigned short kContradictsBoth = 0;
constexpr unsigned short kUndecided = 1;

// Length of a recognised ISO-2022-JP escape sequence at buf[i], or 0.
int escapeLength(const unsigned char* buf, long i, long len) {
    if (buf[i] != kEsc) return 0;
    long left = len - i;
    if (left >= 3) {
        unsigned char a = buf[i + 1];
        unsigned char b = buf[i + 2];
        if (a == '$' && (b == 'B' || b == '@')) return 3;
        if (a == '(' && (b == 'J' || b == 'I')) return 3;
    }
    if (left >= 4 && buf[i + 1] == '$' && buf[i + 2] == '(' && buf[i + 3] == 'D') return 4;
    return 0;
}

bool inRange(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

}  // namespace

extern "C" int isSJIS(const unsigned char* buf, int len) {
    if (buf == nullptr || len <= 0) return kRanOut;
    int i = 0;
    while (i < len) {
        unsigned char c = buf[i];
        if (c < 0x80 || inRange(c, 0xA0, 0xDF)) {
            ++i;
            continue;
        }
        if (c == 0x80 || c >= 0xF0) return kContradicts;
        if (i + 1 >= len) return kRanOut;  // 0x81-0x9F and 0xE0-0xEF need a second byte
        unsigned char c2 = buf[i + 1];
        if (c2 < 0x40 || c2 >= 0xFD) return kContradicts;
        // 0x8E/0x8F followed by 0xA1 or more could be EUC-JP as well: no decision yet.
        if (c <= 0x9F && (c != 0x8E && c != 0x8F)) return kFitsOnly;
        if (c <= 0x9F && c2 < 0xA1) return kFitsOnly;
        i += 2;
    }
    return kRanOut;
}

extern "C" int isEUCJP(const unsigned char* buf, int len) {
    if (buf == nullptr || len <= 0) return kRanOut;
    int i = 0;
    while (i < len) {
        unsigned char c = buf[i];
        if (c < 0x80 || c == 0xA0) {
            ++i;
            continue;
        }
        if (c == 0xFF) return kContradicts;
        if (c == 0x8F) {
            if (i + 2 >= len) return kRanOut;
            if (!inRange(buf[i + 1], 0xA1, 0xFE) || !inRange(buf[i + 2], 0xA1, 0xFE))
                return kContradicts;
            i += 3;
            continue;
        }
        if (i + 1 >= len) return kRanOut;
        unsigned char c2 = buf[i + 1];
        if (c == 0x8E) {
            if (!inRange(c2, 0xA1, 0xDF)) return kContradicts;
        } else if (c >= 0xF0) {
            // beyond JIS X 0208 rows Shift_JIS can reach
            return inRange(c2, 0xA1, 0xFE) ? kFitsOnly : kContradicts;
        } else if (!inRange(c2, 0xA1, 0xFE)) {
            return kContradicts;
        }
        i += 2;
    }
    return kRanOut;
}

extern "C" unsigned short detect_JCSID(unsigned short preferred, const unsigned char* buf,
                                       int len) {
    if (buf == nullptr || len < 0) len = 0;
    long i = 0;
    // Escape scan over the leading 7-bit text.
    if (len > 0 && (buf[0] < 0x80 || buf[0] == 0xA0)) {
        for (; i < len && (buf[i] < 0x80 || buf[i] == 0xA0); ++i) {
            if (escapeLength(buf, i, len) != 0) return NLS_CSID_ISO2022JP;
        }
    }
    // Lead-byte scan: bytes that only one of the encodings uses decide at once.
    while (i < len) {
        unsigned char c = buf[i];
        if (c == 0x80 || c == 0xFF) return kContradictsBoth;
        if (c < 0x8E) return NLS_CSID_SJIS;
        if (c == 0xA0) {
            ++i;
            continue;
        }
        if (c >= 0xF0) return NLS_CSID_EUCJP;
        if (c >= 0xE0) {
            if (i + 1 >= len) {
                i = len;
                break;
            }
            unsigned char c2 = buf[i + 1];
            if (c2 < 0x41) return kContradictsBoth;
            if (c2 <= 0xA0) return NLS_CSID_SJIS;
            if (c2 >= 0xFD) return NLS_CSID_EUCJP;
            for (i += 2; i < len && buf[i] < 0x80; ++i) {
            }
            continue;
        }
        break;  // 0x8E-0xDF: both encodings use it; the pattern tests decide
    }
    if (i >= len) return kUndecided;
    const unsigned char* rest = buf + i;
    const int n = static_cast<int>(len - i);
    const int e = isEUCJP(rest, n);
    const int s = isSJIS(rest, n);
    if (e == kFitsOnly) return NLS_CSID_EUCJP;
    if (s == kFitsOnly || (e == kContradicts && s == kRanOut)) return NLS_CSID_SJIS;
    if (e == kRanOut && s == kContradicts) return NLS_CSID_EUCJP;
    if (preferred == NLS_CSID_SJIS) return s == kRanOut ? NLS_CSID_SJIS : kUndecided;
    if (preferred == NLS_CSID_EUCJP) return e == kRanOut ? NLS_CSID_EUCJP : kUndecided;
    return (e != kRanOut || s != kRanOut) ? kUndecided : NLS_CSID_EUCJP;
}

extern "C" void AutoDetect_UTF8(const unsigned char* buf, unsigned len,
                                _NLS_AUTO_DETECT_RESULT* result) {
    if (result == nullptr) return;
    result->name = "UTF-8";
    result->count = 0;
    result->error = 0;
    if (buf == nullptr) return;
    int need = 0;
    for (unsigned i = 0; i < len; ++i) {
        unsigned char c = buf[i];
        if (need == 0) {
            if (c < 0x80) continue;
            if ((c & 0xE0) == 0xC0) {
                need = 1;
            } else if ((c & 0xF0) == 0xE0) {
                need = 2;
            } else if ((c & 0xF8) == 0xF0) {
                need = 3;
            } else {
                result->error = 1;
                return;
            }
            continue;
        }
        if ((c & 0xC0) != 0x80) {
            result->error = 1;
            return;
        }
        if (--need == 0) ++result->count;
    }
}

extern "C" void AutoDetect_JIS(const unsigned char* buf, unsigned len,
                               _NLS_AUTO_DETECT_RESULT* result) {
    if (result == nullptr) return;
    result->name = "Shift_JIS";  // the historical answer of this check, kept as callers expect it
    result->count = 0;
    result->error = 0;
    if (buf == nullptr) return;
    for (unsigned i = 0; i < len; ++i) {
        if (buf[i] >= 0x80) {
            result->error = 1;
            return;
        }
        if (escapeLength(buf, i, len) != 0) ++result->count;
    }
}
