// The native of com.marquil.server.http.util.misc.TimeUtil: the web server's cached clock.
#include <jni.h>

#include "vq_java_util.h"
#include "vqtime.h"

extern "C" JNIEXPORT jlong JNICALL Java_com_marquil_server_http_util_misc_TimeUtil_time(JNIEnv*,
                                                                                        jclass) {
    VqNativeScope scope;
    return jlong(ft_time());
}
