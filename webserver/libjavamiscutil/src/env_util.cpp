// The native of com.marquil.server.http.util.misc.EnvUtil: the process environment, read live.
#include <jni.h>

#include <cstdlib>

#include "vq_java_util.h"

extern "C" JNIEXPORT jstring JNICALL
Java_com_marquil_server_http_util_misc_EnvUtil_getenv(JNIEnv* env, jclass, jstring name) {
    VqNativeScope scope;
    if (name == nullptr) return nullptr;
    VqUtfChars text(env, name);
    if (text.get() == nullptr) return nullptr;
    return VqJavaUtil::createString(env, std::getenv(text.get()));
}
