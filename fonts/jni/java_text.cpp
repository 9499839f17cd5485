// Texts between the natives and the JVM, the status texts and the Java callbacks. Nothing here
// lets a byte sequence reach NewStringUTF that the JVM's modified UTF-8 does not allow.
#include "java_text.h"

namespace tessmer {

namespace {

// Text from Java passes through fromJava, which rewrites modified UTF-8 as standard UTF-8, and
// text for Java passes through toJava, which does the reverse and repairs invalid bytes. The
// helpers for status texts, array elements and fields build on these two. A pending Java exception
// is turned into a thrown JavaPending, so the code unwinds instead of making further JNI calls. A
// missing status field or listener method is handled differently: its exception is cleared, and
// the result is an empty text or a silent listener.
bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Expects a unit from 0x800 to 0xFFFF, the range of the three-byte form; the surrogates passed by
// modifiedUtf8 lie within it.
void appendThreeByte(std::string& out, unsigned unit) {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
}

// The length of the valid UTF-8 character at p (at most n bytes), or 0. Surrogates and overlong
// forms are not valid.
size_t validCharacter(const unsigned char* p, size_t n) {
    unsigned char b = p[0];
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return n >= 2 && continuation(p[1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (n < 3 || !continuation(p[1]) || !continuation(p[2])) return 0;
        // After E0 a second byte below A0 would encode a value under 0x800, which has a shorter
        // form.
        if (b == 0xE0 && p[1] < 0xA0) return 0;
        // ED followed by A0 or more would encode a surrogate, D800 to DFFF.
        if (b == 0xED && p[1] >= 0xA0) return 0;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (n < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return 0;
        if (b == 0xF0 && p[1] < 0x90) return 0;
        // F4 followed by 90 or more would lie beyond U+10FFFF.
        if (b == 0xF4 && p[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

void checkJava(JNIEnv* env) {
    if (env->ExceptionCheck()) throw JavaPending{};
}

std::string standardUtf8(const char* modified) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(modified);
    while (*p != 0) {
        // Looking ahead cannot run past the terminator: each test needs a nonzero byte before the
        // next one is read.
        if (p[0] == 0xC0 && p[1] == 0x80) {
            out += '\0';
            p += 2;
        } else if (p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xAF && continuation(p[2]) &&
                   p[3] == 0xED && p[4] >= 0xB0 && p[4] <= 0xBF && continuation(p[5])) {
            // For U+1F600 Java supplies ED A0 BD ED B8 80: high is 0x3D, low is 0x200, and 0x10000
            // + 0xF400 + 0x200 gives 0x1F600.
            unsigned high = ((p[1] & 0x0Fu) << 6) | (p[2] & 0x3Fu);
            unsigned low = ((p[4] & 0x0Fu) << 6) | (p[5] & 0x3Fu);
            unsigned c = 0x10000 + (high << 10) + low;
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
            p += 6;
        } else {
            out += static_cast<char>(*p++);
        }
    }
    return out;
}

std::string modifiedUtf8(const char* bytes, size_t length) {
    std::string out;
    out.reserve(length + length / 8);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        size_t n = validCharacter(p + i, length - i);
        if (n == 1 && p[i] == 0) {
            out += "\xC0\x80";
        } else if (n == 4) {
            unsigned c = ((p[i] & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) |
                         ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
            // The same character the other way: 0x1F600 less 0x10000 is 0xF600, whose upper bits
            // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            appendThreeByte(out, 0xD800 | (c >> 10));
            appendThreeByte(out, 0xDC00 | (c & 0x3FF));
        } else if (n > 0) {
            out.append(bytes + i, n);
        } else {
            // Not UTF-8: the byte is an ISO-8859-1 character.
            out += static_cast<char>(0xC0 | (p[i] >> 6));
            // Byte E9, for example, becomes C3 A9. Only this one byte is consumed, so valid
            // characters after a broken sequence are still recognised.
            out += static_cast<char>(0x80 | (p[i] & 0x3F));
            n = 1;
        }
        i += n;
    }
    return out;
}

size_t utf8Cut(const std::string& text, size_t max) {
    if (text.size() <= max) return text.size();
    // The byte at max is the first one dropped; if it continues a character, the cut moves back to
    // that character's start. For 61 C3 A9 and a max of 2 it moves from A9 to C3, so only 61 is
    // kept.
    size_t n = max;
    while (n > 0 && continuation(static_cast<unsigned char>(text[n]))) --n;
    return n;
}

std::string fromJava(JNIEnv* env, jstring s) {
    if (s == nullptr) return {};
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (chars == nullptr) throw JavaPending{};
    std::string out = standardUtf8(chars);
    env->ReleaseStringUTFChars(s, chars);
    return out;
}

jstring toJava(JNIEnv* env, const std::string& bytes) {
    std::string text = modifiedUtf8(bytes.data(), bytes.size());
    // The text holds no zero byte, because modifiedUtf8 wrote each one as C0 80, so c_str does not
    // cut it short.
    jstring s = env->NewStringUTF(text.c_str());
    if (s == nullptr) throw JavaPending{};
    return s;
}

std::string statusText(JNIEnv* env, jobject self, const char* field) {
    LocalRef cls(env, env->GetObjectClass(self));
    jfieldID id =
        env->GetStaticFieldID(static_cast<jclass>(cls.get()), field, "Ljava/lang/String;");
    if (id == nullptr) {
        // The failed lookup left an exception pending, and most JNI calls are not allowed until it
        // is cleared.
        env->ExceptionClear();
        return {};
    }
    LocalRef value(env, env->GetStaticObjectField(static_cast<jclass>(cls.get()), id));
    return fromJava(env, static_cast<jstring>(value.get()));
}

JavaListener::JavaListener(JNIEnv* env, jobject target, const char* method)
    : env_(env), target_(target) {
    if (target_ == nullptr) return;
    LocalRef cls(env, env->GetObjectClass(target_));
    show_ = env->GetMethodID(static_cast<jclass>(cls.get()), method, "(Ljava/lang/String;)V");
    if (show_ == nullptr) env->ExceptionClear();
}

void JavaListener::show(const std::string& text) const {
    if (show_ == nullptr) return;
    LocalRef s(env_, toJava(env_, text));
    env_->CallVoidMethod(target_, show_, s.get());
    // An exception thrown by the Java method ends the native here.
    checkJava(env_);
}

void JavaListener::keepOpen() const {
    if (target_ == nullptr) return;
    LocalRef cls(env_, env_->GetObjectClass(target_));
    jmethodID keep = env_->GetMethodID(static_cast<jclass>(cls.get()), "keepOpen", "()V");
    if (keep == nullptr) {
        env_->ExceptionClear();
        return;
    }
    env_->CallVoidMethod(target_, keep);
    checkJava(env_);
}

std::string stringElement(JNIEnv* env, jobjectArray array, jsize i) {
    LocalRef element(env, env->GetObjectArrayElement(array, i));
    // An index outside the array raises a Java exception, which must be noticed before the element
    // is used.
    checkJava(env);
    return fromJava(env, static_cast<jstring>(element.get()));
}

std::string stringField(JNIEnv* env, jobject object, jfieldID field) {
    LocalRef value(env, env->GetObjectField(object, field));
    return fromJava(env, static_cast<jstring>(value.get()));
}

void setElement(JNIEnv* env, jobjectArray array, jsize i, const std::string& bytes) {
    LocalRef s(env, toJava(env, bytes));
    env->SetObjectArrayElement(array, i, s.get());
    checkJava(env);
}

}  // namespace tessmer
