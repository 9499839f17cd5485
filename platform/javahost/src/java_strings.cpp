// Java strings and arrays from the server's texts. Each array element's local reference is deleted
// once it is stored, so arrays of any length stay within the JVM's local-reference capacity.
#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

#include "host_text.h"
#include "vq_java_util.h"

namespace {

// Found once (by java_init), kept for the life of the process.
std::atomic<jclass> stringClass{nullptr};
// A slot goes from null to a global reference once and is not changed again here, so a reader that
// loads a non-null value can use it without a lock.
std::atomic<jclass> byteArrayClass{nullptr};

// Fills slot with a global reference to the named class and gives true if the slot holds one
// afterwards, whichever thread put it there. On failure the slot stays null and elementClass looks
// the class up by name instead.
bool cacheClass(JNIEnv* env, std::atomic<jclass>& slot, const char* name) {
    if (slot.load(std::memory_order_acquire) != nullptr) return true;
    jclass global = VqJavaUtil::findClassGlobal(env, name);
    if (global == nullptr) return false;
    jclass expected = nullptr;
    // Two threads may both get past the first check and look the class up. The exchange lets one
    // of them store its reference; the other must free its own, which would otherwise stay in the
    // JVM for good.
    if (!slot.compare_exchange_strong(expected, global, std::memory_order_acq_rel))
        env->DeleteGlobalRef(global);  // another thread was first
    return true;
}

// The element class as a local reference the caller deletes (the cached one when java_init ran).
jclass elementClass(JNIEnv* env, const std::atomic<jclass>& cached, const char* name) {
    // The cached reference is global and shared, so the caller gets a new local one. Its
    // DeleteLocalRef is then right on both paths and cannot take the class away from other
    // threads.
    jclass known = cached.load(std::memory_order_acquire);
    if (known != nullptr) return static_cast<jclass>(env->NewLocalRef(known));
    return env->FindClass(name);
}

using MakeElement = jobject (*)(JNIEnv*, const char*);

// Builds an array of count elements by calling make on each text that is not null. The result is
// either a complete array or null, never one cut short by a failure.
jobjectArray makeArray(JNIEnv* env, const char* const* texts, int count,
                       const std::atomic<jclass>& cached, const char* className, MakeElement make) {
    // A null texts is accepted with a count of 0, which gives an empty array. A negative count is
    // refused here, before NewObjectArray could throw for it.
    if (env == nullptr || count < 0 || (texts == nullptr && count > 0)) return nullptr;
    jclass cls = elementClass(env, cached, className);
    if (cls == nullptr) return nullptr;  // the exception stays pending for the caller
    jobjectArray array = env->NewObjectArray(count, cls, nullptr);
    env->DeleteLocalRef(cls);
    if (array == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        // NewObjectArray filled the array with null, so skipping a null text leaves null at its
        // index and the later elements keep their places.
        if (texts[i] == nullptr) continue;
        jobject element = make(env, texts[i]);
        // Elements stored so far are reachable through the array alone, so dropping its reference
        // lets the JVM collect them too.
        if (element == nullptr) {
            env->DeleteLocalRef(array);
            return nullptr;
        }
        env->SetObjectArrayElement(array, i, element);
        env->DeleteLocalRef(element);
    }
    return array;
}

jobject makeString(JNIEnv* env, const char* text) {
    return VqJavaUtil::createString(env, text);
}

jobject makeReceivedString(JNIEnv* env, const char* text) {
    return VqJavaUtil::createReceivedString(env, text);
}

// The common end of the string creators: origin decides how the bytes are read, above all whether
// C0 80 counts as U+0000. The length is explicit, so a text may hold a zero byte.
jstring newString(JNIEnv* env, const char* text, size_t length, vqjava::TextOrigin origin) {
    if (env == nullptr || text == nullptr) return nullptr;
    std::vector<uint16_t> units = vqjava::hostTextToUtf16(text, length, origin);
    // jsize is a signed 32-bit integer; a larger count would not survive the conversion below.
    // This null comes without a Java exception.
    if (units.size() > size_t(INT_MAX)) return nullptr;
    // The data() of an empty vector may be null, so an empty text passes the address of this one
    // unit with a length of 0.
    static const jchar kNone = 0;
    const jchar* chars = units.empty() ? &kNone : reinterpret_cast<const jchar*>(units.data());
    return env->NewString(chars, jsize(units.size()));
}

jobject makeBytes(JNIEnv* env, const char* text) {
    return VqJavaUtil::createStringBytes(env, text);
}

}  // namespace

int VqJavaUtil::java_init(JNIEnv* env) {
    if (env == nullptr) return -1;
    bool ok = cacheClass(env, stringClass, "java/lang/String");
    // The call stands before && ok so that the second class is looked up even when the first
    // failed.
    ok = cacheClass(env, byteArrayClass, "[B") && ok;
    return ok ? 0 : -1;
}

jclass VqJavaUtil::findClassGlobal(JNIEnv* env, const char* name) {
    if (env == nullptr || name == nullptr) return nullptr;
    jclass local = env->FindClass(name);
    // FindClass has left an exception pending; it is logged and cleared here, so callers see null
    // and may go on making JNI calls.
    if (local == nullptr) {
        reportException(env);
        return nullptr;
    }
    jclass global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

jstring VqJavaUtil::createString(JNIEnv* env, const char* text) {
    return text == nullptr ? nullptr : createString(env, text, std::strlen(text));
}

jstring VqJavaUtil::createString(JNIEnv* env, const char* text, size_t length) {
    return newString(env, text, length, vqjava::TextOrigin::kServer);
}

jstring VqJavaUtil::createReceivedString(JNIEnv* env, const char* text) {
    if (text == nullptr) return nullptr;
    return newString(env, text, std::strlen(text), vqjava::TextOrigin::kReceived);
}

jobjectArray VqJavaUtil::createStringArray(JNIEnv* env, const char* const* texts, int count) {
    return makeArray(env, texts, count, stringClass, "java/lang/String", makeString);
}

jobjectArray VqJavaUtil::createReceivedStringArray(JNIEnv* env, const char* const* texts,
                                                   int count) {
    return makeArray(env, texts, count, stringClass, "java/lang/String", makeReceivedString);
}

// Gives the text's bytes unconverted, except that C0 80 becomes one zero byte when the whole text
// is valid in the server's UTF-8. A text that is not keeps its bytes as they are.
jbyteArray VqJavaUtil::createStringBytes(JNIEnv* env, const char* text) {
    if (env == nullptr || text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    if (length > size_t(INT_MAX)) return nullptr;
    const auto* raw = reinterpret_cast<const unsigned char*>(text);
    std::vector<unsigned char> withNuls;
    // The search for C0 is a cheap first test: without that byte there is nothing to replace, and
    // the text is neither validated nor copied.
    if (std::memchr(raw, 0xC0, length) != nullptr &&
        vqjava::isValidUtf8(raw, length, vqjava::TextOrigin::kServer)) {
        // The text's U+0000s as the bytes they stand for.
        withNuls.reserve(length);
        // In a text that passed the check, C0 occurs only as the first half of C0 80. It is
        // written as 0 and its second byte skipped: 78 C0 80 79 becomes 78 00 79, four bytes to
        // three.
        for (size_t i = 0; i < length; ++i) {
            withNuls.push_back(raw[i] == 0xC0 ? 0 : raw[i]);
            if (raw[i] == 0xC0) ++i;
        }
        // raw now points into withNuls, which is declared outside this block so that it lives
        // until SetByteArrayRegion has copied the bytes.
        raw = withNuls.data();
        length = withNuls.size();
    }
    jbyteArray bytes = env->NewByteArray(jsize(length));
    if (bytes == nullptr) return nullptr;
    env->SetByteArrayRegion(bytes, 0, jsize(length), reinterpret_cast<const jbyte*>(raw));
    return bytes;
}

jobjectArray VqJavaUtil::createStringBytesArray(JNIEnv* env, const char* const* texts, int count) {
    return makeArray(env, texts, count, byteArrayClass, "[B", makeBytes);
}
