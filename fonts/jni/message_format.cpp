// The typed formatter of the download messages.
#include "message_format.h"

#include "java_text.h"

namespace tessmer {

// Scans the format once and pairs conversions with arguments in order. A conversion that does not
// fit leaves its argument for the next one: "%d %s" with the single text "a" gives "%d a".
std::string formatMessage(const std::string& format, const std::vector<MessageArg>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        char conversion = format[i + 1];
        bool wantsText = conversion == 's';
        if (conversion == '%') {
            out += '%';
            ++i;
        } else if ((conversion == 's' || conversion == 'd') && next < args.size() &&
                   args[next].isText == wantsText) {
            const MessageArg& arg = args[next++];
            out += arg.isText ? arg.text : std::to_string(arg.number);
            ++i;
        } else {
            out += c;
        }
        // Stops soon after the limit is passed, so a long format costs no needless work; the exact
        // cut follows below.
        if (out.size() > kMessageLimit + 4) break;
    }
    out.resize(utf8Cut(out, kMessageLimit));
    return out;
}

}  // namespace tessmer
