// What the servlet layer's natives share: the boolean of an operation's int result, the bounds of
// a Java byte-array range, host-heap copies of texts the callee may change, and the registration
// entry of a native.
#ifndef VQ_SERVLET_NATIVE_SUPPORT_H
#define VQ_SERVLET_NATIVE_SUPPORT_H

#include <jni.h>

#include <cstdint>

#include "vqapi.h"

namespace servletlayer {

// An operation's boolean is the low byte of its int result.
inline jboolean lowByte(int value) {
    return (value & 0xFF) != 0 ? JNI_TRUE : JNI_FALSE;
}

// Whether [offset, offset + length) lies inside the array, computed without overflow.
inline bool rangeInside(JNIEnv* env, jbyteArray array, jint offset, jint length) {
    if (array == nullptr || offset < 0 || length < 0) return false;
    return int64_t(offset) + int64_t(length) <= int64_t(env->GetArrayLength(array));
}

// A copy on the permanent heap of a text the JVM owns, for a callee that may write into it.
class HostCopy {
  public:
    explicit HostCopy(const char* text) : text_(text ? INTsystem_strdup(text) : nullptr) {}
    ~HostCopy() {
        if (text_ != nullptr) INTsystem_free(text_);
    }
    HostCopy(const HostCopy&) = delete;
    HostCopy& operator=(const HostCopy&) = delete;

    char* get() const { return text_; }
    // A text was given but could not be copied.
    bool failed(const char* original) const { return original != nullptr && text_ == nullptr; }

  private:
    char* text_;
};

inline JNINativeMethod nativeEntry(const char* name, const char* signature, void* function) {
    return JNINativeMethod{const_cast<char*>(name), const_cast<char*>(signature), function};
}

}  // namespace servletlayer

#endif
