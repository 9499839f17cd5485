// The default locale's storage and the 21 predefined locales, constant-initialised from static
// text so that they exist before any dynamic initialisation.
#include "vquni/unicode_locale.h"

namespace {

// Defines the default locale and the named constants from zero-terminated arrays of 16-bit units
// with static storage. VQ_UNITS appends the terminator, so every array is one unit longer than the
// length passed to its Locale: {'e', 'n', 0} goes with 2 and a language_COUNTRY text with 5.
#define VQ_UNITS(...) \
    { __VA_ARGS__, 0 }
constexpr unsigned short kEn[] = VQ_UNITS('e', 'n');
constexpr unsigned short kFr[] = VQ_UNITS('f', 'r');
constexpr unsigned short kDe[] = VQ_UNITS('d', 'e');
constexpr unsigned short kIt[] = VQ_UNITS('i', 't');
constexpr unsigned short kJa[] = VQ_UNITS('j', 'a');
constexpr unsigned short kKo[] = VQ_UNITS('k', 'o');
constexpr unsigned short kZh[] = VQ_UNITS('z', 'h');
// Shared by SCHINESE, CHINA and PRC, so a change here changes all three.
constexpr unsigned short kZhCN[] = VQ_UNITS('z', 'h', '_', 'C', 'N');
// Shared by TCHINESE and TAIWAN.
constexpr unsigned short kZhTW[] = VQ_UNITS('z', 'h', '_', 'T', 'W');
constexpr unsigned short kFrFR[] = VQ_UNITS('f', 'r', '_', 'F', 'R');
constexpr unsigned short kDeDE[] = VQ_UNITS('d', 'e', '_', 'D', 'E');
constexpr unsigned short kItIT[] = VQ_UNITS('i', 't', '_', 'I', 'T');
constexpr unsigned short kJaJP[] = VQ_UNITS('j', 'a', '_', 'J', 'P');
constexpr unsigned short kKoKR[] = VQ_UNITS('k', 'o', '_', 'K', 'R');
constexpr unsigned short kEnGB[] = VQ_UNITS('e', 'n', '_', 'G', 'B');
constexpr unsigned short kEnUS[] = VQ_UNITS('e', 'n', '_', 'U', 'S');
constexpr unsigned short kEnCA[] = VQ_UNITS('e', 'n', '_', 'C', 'A');
constexpr unsigned short kFrCA[] = VQ_UNITS('f', 'r', '_', 'C', 'A');
#undef VQ_UNITS

}  // namespace

// Shared by the whole process: getDefault or setDefault fills it, and terminateLibrary empties it
// again.
Locale Locale::defaultLocale;

// A new constant needs the number of units without the terminator, which has to be kept in step
// with its array by hand.
const Locale Locale::ENGLISH(kEn, 2);
const Locale Locale::FRENCH(kFr, 2);
const Locale Locale::GERMAN(kDe, 2);
const Locale Locale::ITALIAN(kIt, 2);
const Locale Locale::JAPANESE(kJa, 2);
const Locale Locale::KOREAN(kKo, 2);
const Locale Locale::CHINESE(kZh, 2);
const Locale Locale::SCHINESE(kZhCN, 5);
const Locale Locale::TCHINESE(kZhTW, 5);
const Locale Locale::FRANCE(kFrFR, 5);
const Locale Locale::GERMANY(kDeDE, 5);
const Locale Locale::ITALY(kItIT, 5);
const Locale Locale::JAPAN(kJaJP, 5);
const Locale Locale::KOREA(kKoKR, 5);
const Locale Locale::CHINA(kZhCN, 5);
const Locale Locale::PRC(kZhCN, 5);
const Locale Locale::TAIWAN(kZhTW, 5);
const Locale Locale::UK(kEnGB, 5);
const Locale Locale::US(kEnUS, 5);
const Locale Locale::CANADA(kEnCA, 5);
const Locale Locale::CANADA_FRENCH(kFrCA, 5);
