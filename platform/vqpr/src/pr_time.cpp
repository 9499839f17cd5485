// Exploded time and US-English formatting of the portable runtime, over gmtime_r and strftime_l
// in the C locale.
#include "vqpr.h"

#include <locale.h>
#include <time.h>

namespace {

// Floor division, so that times before the epoch split into a negative second and a
// non-negative microsecond.
PRInt64 floorDiv(PRInt64 a, PRInt64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

struct tm toTm(const PRExplodedTime& t) {
    struct tm tm = {};
    tm.tm_sec = t.tm_sec;
    tm.tm_min = t.tm_min;
    tm.tm_hour = t.tm_hour;
    tm.tm_mday = t.tm_mday;
    tm.tm_mon = t.tm_month;
    tm.tm_year = t.tm_year - 1900;
    tm.tm_wday = t.tm_wday;
    tm.tm_yday = t.tm_yday;
    tm.tm_gmtoff = t.tm_params.tp_gmt_offset + t.tm_params.tp_dst_offset;
    return tm;
}

}  // namespace

extern "C" PRTimeParameters PR_GMTParameters(const PRExplodedTime*) {
    return PRTimeParameters{0, 0};
}

extern "C" void PR_ExplodeTime(PRTime usecs, PRTimeParamFn params, PRExplodedTime* exploded) {
    if (exploded == nullptr) return;
    PRInt64 secs = floorDiv(usecs, PR_USEC_PER_SEC);
    PRInt32 micro = PRInt32(usecs - secs * PR_USEC_PER_SEC);
    auto fill = [&](PRInt64 at) {
        time_t t = time_t(at);
        struct tm tm = {};
        gmtime_r(&t, &tm);
        exploded->tm_usec = micro;
        exploded->tm_sec = tm.tm_sec;
        exploded->tm_min = tm.tm_min;
        exploded->tm_hour = tm.tm_hour;
        exploded->tm_mday = tm.tm_mday;
        exploded->tm_month = tm.tm_mon;
        exploded->tm_year = PRInt16(tm.tm_year + 1900);
        exploded->tm_wday = PRInt8(tm.tm_wday);
        exploded->tm_yday = PRInt16(tm.tm_yday);
    };
    fill(secs);
    exploded->tm_params = PRTimeParameters{0, 0};
    if (params == nullptr) return;
    PRTimeParameters p = params(exploded);
    if (p.tp_gmt_offset == 0 && p.tp_dst_offset == 0) return;
    fill(secs + p.tp_gmt_offset + p.tp_dst_offset);
    exploded->tm_params = p;
}

extern "C" PRUint32 PR_FormatTimeUSEnglish(char* buf, PRUint32 bufSize, const char* format,
                                           const PRExplodedTime* time) {
    if (buf == nullptr || bufSize == 0) return 0;
    buf[0] = '\0';
    if (format == nullptr || time == nullptr) return 0;
    // One C locale for the process: English names whatever setlocale chose.
    static const locale_t kCLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (kCLocale == locale_t(0)) return 0;
    struct tm tm = toTm(*time);
    size_t n = strftime_l(buf, bufSize, format, &tm, kCLocale);
    if (n == 0) buf[0] = '\0';
    return PRUint32(n);
}
