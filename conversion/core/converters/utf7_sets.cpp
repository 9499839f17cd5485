// Builds the UTF-7 and IMAP modified UTF-7 character tables from their defining sets.
#include "utf7_sets.h"

#include <cstring>
#include <mutex>

// Holds the tables the codec indexes with 7-bit characters, filled at run time from the strings
// here. Before its Initialize function runs, a table is all zero, which would read as "no shift
// needed" or as base64 index 0. Each form has its own once flag, so repeated or concurrent
// construction fills its tables once.
const char kUTF7Base64[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kModifiedUTF7Base64[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

char mustshiftsafe[128];
char mustshiftopt[128];
short invbase64[128];
char directlyEncodable[128];
char requiresShift[128];
int modified_invbase64[128];

namespace {

const char kDirect[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
// Backspace counts as space, so it is written as itself.
const char kSpaces[] = " \t\r\n\b";
const char kOptional[] = "!\"#$%&*;<=>@[]^_`{|}";

std::once_flag gUTF7Built;
std::once_flag gModifiedUTF7Built;

}  // namespace

void InitializeUTF7() {
    std::call_once(gUTF7Built, [] {
        for (int c = 0; c < 128; ++c) {
            // Starting from "must shift" leaves controls, "+", "\" and "~" at 1 in both tables.
            mustshiftsafe[c] = 1;
            mustshiftopt[c] = 1;
            invbase64[c] = -1;
        }
        for (const char* p = kDirect; *p; ++p) mustshiftsafe[(int)*p] = mustshiftopt[(int)*p] = 0;
        for (const char* p = kSpaces; *p; ++p) mustshiftsafe[(int)*p] = mustshiftopt[(int)*p] = 0;
        for (const char* p = kOptional; *p; ++p) mustshiftopt[(int)*p] = 0;
        // Stopping at 64 skips the terminating NUL, so invbase64[0] stays -1.
        for (int i = 0; i < 64; ++i) invbase64[(int)kUTF7Base64[i]] = static_cast<short>(i);
    });
}

void InitializeModifiedUTF7() {
    std::call_once(gModifiedUTF7Built, [] {
        for (int c = 0; c < 128; ++c) {
            // Tab and line breaks shift here, unlike in UTF-7.
            bool direct = c >= 0x20 && c <= 0x7E && c != '&';
            directlyEncodable[c] = direct ? 1 : 0;
            requiresShift[c] = direct ? 0 : 1;
            modified_invbase64[c] = -1;
        }
        // "," maps to 63 while "/" stays -1 and so ends a run.
        for (int i = 0; i < 64; ++i) modified_invbase64[(int)kModifiedUTF7Base64[i]] = i;
    });
}
