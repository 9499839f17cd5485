// The Japanese detectors: a verdict record with the detector's result name.
#include "japanese_detectors.h"

#include <cstring>

namespace {

// Three detectors fill the caller's record through one shared helper, which refuses null pointers
// and empty input before it writes anything. The EUC and Shift_JIS ones pass a fixed name and
// count 0; the ISO-2022-JP one scans first, and what it finds shows in the count alone, since name
// and status stay the same either way.
long verdict(const char* buf, unsigned len, _NLS_AUTO_DETECT_RESULT* result, const char* name,
             int count) {
    if (buf == nullptr || result == nullptr || len == 0) return NLS_PARAM_ERROR;
    result->name = name;
    result->count = count;
    result->reserved = 0;
    result->error = 0;
    return kNlsOk;
}

// ESC $ B, ESC $ @, ESC ( J or ESC ( I (three bytes), or ESC $ ( D (four).
bool hasJapaneseEscape(const unsigned char* p, unsigned len) {
    for (unsigned i = 0; i < len; ++i) {
        if (p[i] != 0x1B) continue;
        unsigned left = len - i;
        // The bytes left include the ESC, so ESC $ as the last two bytes gives 2 and is never read
        // past the end.
        if (left >= 3) {
            unsigned char a = p[i + 1];
            unsigned char b = p[i + 2];
            if (a == '$' && (b == 'B' || b == '@')) return true;
            if (a == '(' && (b == 'J' || b == 'I')) return true;
        }
        // ESC $ ( D falls through the tests above, where '$' must be followed by 'B' or '@'.
        if (left >= 4 && p[i + 1] == '$' && p[i + 2] == '(' && p[i + 3] == 'D') return true;
    }
    return false;
}

}  // namespace

void TEUCDetector::DetectorEncoding(char* name) {
    // Needs room for 46 bytes, the terminating zero included.
    std::strcpy(name, "Extended_UNIX_Code_Packed_Format_for_Japanese");
}

long TEUCDetector::DetectBufferEncoding(const char* buf, unsigned len,
                                        _NLS_AUTO_DETECT_RESULT* result) {
    return verdict(buf, len, result, "EUC_JP", 0);
}

void TSJISDetector::DetectorEncoding(char* name) {
    std::strcpy(name, "Shift_JIS");
}

long TSJISDetector::DetectBufferEncoding(const char* buf, unsigned len,
                                         _NLS_AUTO_DETECT_RESULT* result) {
    return verdict(buf, len, result, "SHIFT_JIS", 0);
}

void TJISDetector::DetectorEncoding(char* name) {
    std::strcpy(name, "JIS_C6226-1983");
}

long TJISDetector::DetectBufferEncoding(const char* buf, unsigned len,
                                        _NLS_AUTO_DETECT_RESULT* result) {
    // Tested here as well because the scan reads the buffer before the helper can refuse it.
    if (buf == nullptr || result == nullptr || len == 0) return NLS_PARAM_ERROR;
    bool found = hasJapaneseEscape(reinterpret_cast<const unsigned char*>(buf), len);
    return verdict(buf, len, result, "ISO_2022_JP", found ? 1 : 0);
}
