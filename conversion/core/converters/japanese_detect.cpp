// Guesses Shift_JIS, EUC-JP or ISO-2022-JP from byte patterns, and counts the evidence for UTF-8
// and for JIS escapes. The rules follow the lead-byte ranges where the encodings differ.
#include "nls_detect.h"

namespace {

constexpr unsigned char kEsc = 0x1B;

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
    if (buf == nullptr || len <= 0) return -1;
    int i = 0;
    while (i < len) {
        unsigned char c = buf[i];
        if (c < 0x80 || inRange(c, 0xA0, 0xDF)) {
            ++i;
            continue;
        }
        if (c == 0x80 || c >= 0xF0) return 0;
        if (i + 1 >= len) return -1;  // 0x81-0x9F and 0xE0-0xEF need a second byte
        unsigned char c2 = buf[i + 1];
        if (c2 < 0x40 || c2 >= 0xFD) return 0;
        // 0x8E/0x8F followed by 0xA1 or more could be EUC-JP as well: no decision yet.
        if (c <= 0x9F && (c != 0x8E && c != 0x8F)) return 1;
        if (c <= 0x9F && c2 < 0xA1) return 1;
        i += 2;
    }
    return -1;
}

extern "C" int isEUCJP(const unsigned char* buf, int len) {
    if (buf == nullptr || len <= 0) return -1;
    int i = 0;
    while (i < len) {
        unsigned char c = buf[i];
        if (c < 0x80 || c == 0xA0) {
            ++i;
            continue;
        }
        if (c == 0xFF) return 0;
        if (c == 0x8F) {
            if (i + 2 >= len) return -1;
            if (!inRange(buf[i + 1], 0xA1, 0xFE) || !inRange(buf[i + 2], 0xA1, 0xFE)) return 0;
            i += 3;
            continue;
        }
        if (i + 1 >= len) return -1;
        unsigned char c2 = buf[i + 1];
        if (c == 0x8E) {
            if (!inRange(c2, 0xA1, 0xDF)) return 0;
        } else if (c >= 0xF0) {
            return inRange(c2, 0xA1, 0xFE) ? 1 : 0;  // beyond JIS X 0208 rows Shift_JIS can reach
        } else if (!inRange(c2, 0xA1, 0xFE)) {
            return 0;
        }
        i += 2;
    }
    return -1;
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
        if (c == 0x80 || c == 0xFF) return 0;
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
            if (c2 < 0x41) return 0;
            if (c2 <= 0xA0) return NLS_CSID_SJIS;
            if (c2 >= 0xFD) return NLS_CSID_EUCJP;
            for (i += 2; i < len && buf[i] < 0x80; ++i) {
            }
            continue;
        }
        break;  // 0x8E-0xDF: both encodings use it; the pattern tests decide
    }
    if (i >= len) return 1;
    const unsigned char* rest = buf + i;
    const int n = static_cast<int>(len - i);
    const int e = isEUCJP(rest, n);
    const int s = isSJIS(rest, n);
    if (e == 1) return NLS_CSID_EUCJP;
    if (s == 1 || (e == 0 && s == -1)) return NLS_CSID_SJIS;
    if (e == -1 && s == 0) return NLS_CSID_EUCJP;
    if (preferred == NLS_CSID_SJIS) return s == -1 ? NLS_CSID_SJIS : 1;
    if (preferred == NLS_CSID_EUCJP) return e == -1 ? NLS_CSID_EUCJP : 1;
    return (e != -1 || s != -1) ? 1 : NLS_CSID_EUCJP;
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
