// The formatter of the download messages, whose formats are status texts of the Java side: only
// "%s" and "%d" with an argument of their type and "%%" are conversions, so a faulty text cannot
// read an argument that is not there or of another type.
#ifndef TESSMER_JNI_MESSAGE_FORMAT_H
#define TESSMER_JNI_MESSAGE_FORMAT_H

#include <cstddef>
#include <string>
#include <vector>

namespace tessmer {

struct MessageArg {
    // NOLINTNEXTLINE(google-explicit-constructor): a number is an argument
    MessageArg(int v) : isText(false), number(v) {}
    // NOLINTNEXTLINE(google-explicit-constructor): so is a text
    MessageArg(const std::string& v) : isText(true), text(v) {}
    bool isText;
    int number = 0;
    std::string text;
};

// The message buffer of a download holds 1,024 bytes with its terminator.
constexpr size_t kMessageLimit = 1023;

// "%s" takes the next argument when it is a text, "%d" when it is a number, "%%" gives "%";
// anything else, an argument of the other type or a missing one included, is copied as written.
// The result is cut to kMessageLimit bytes without splitting a character.
std::string formatMessage(const std::string& format, const std::vector<MessageArg>& args);

}  // namespace tessmer

#endif
