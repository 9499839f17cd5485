// Java String arguments as the server's UTF-8 texts, through the String's UTF-16 units: the JVM's
// own modified UTF-8 would hand a character beyond U+FFFF over as two three-byte surrogates, which
// no UTF-8 reader of the server accepts.
#include <cstdlib>

#include "host_text.h"
#include "vq_java_util.h"

namespace {

static_assert(sizeof(jchar) == sizeof(uint16_t), "a String's units are read as UTF-16 units");

// Units of a String read at once: a String of this length needs no allocation for them.
constexpr jsize kInlineUnits = 128;

void outOfMemory(JNIEnv* env) {
    jclass error = env->FindClass("java/lang/OutOfMemoryError");
    if (error != nullptr) env->ThrowNew(error, "no memory for a String's UTF-8 text");
}

}  // namespace

VqUtfChars::VqUtfChars(JNIEnv* env, jstring text) {
    if (text == nullptr || env->ExceptionCheck()) return;
    const jsize length = env->GetStringLength(text);
    jchar inlineUnits[kInlineUnits];
    jchar* units = length <= kInlineUnits
                       ? inlineUnits
                       : static_cast<jchar*>(std::malloc(sizeof(jchar) * size_t(length)));
    const size_t room = vqjava::hostTextRoom(size_t(length));
    char* out = room <= kInline ? inline_ : static_cast<char*>(std::malloc(room));
    if (units != nullptr && out != nullptr) {
        env->GetStringRegion(text, 0, length, units);
        vqjava::utf16ToHostText(reinterpret_cast<const uint16_t*>(units), size_t(length), out);
        chars_ = out;
    } else {
        if (out != inline_) std::free(out);
        outOfMemory(env);
    }
    if (units != inlineUnits) std::free(units);
}

VqUtfChars::~VqUtfChars() {
    if (chars_ != inline_) std::free(chars_);
}
