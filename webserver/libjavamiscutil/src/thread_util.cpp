// The natives of com.marquil.server.http.util.misc.ThreadUtil: native threads with a chosen stack
// size that run the object's run() attached to the JVM. The thread owns a global reference to the
// object from its start to its end.
#include <jni.h>

#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "jvm_control.h"
#include "vq_java_util.h"
#include "vqapi.h"
#include "vqpr.h"

namespace {

jmethodID _runMID = nullptr;
jfieldID _stackSizeFID = nullptr;
jfieldID _threadPtrFID = nullptr;

// A thread attached to the JVM needs room for the JVM's own frames: HotSpot's default thread
// stack. Anything smaller (but the default, 0) is raised to it.
constexpr jint kLeastStack = 1024 * 1024;

// The threads started and not yet joined. _threadPtr is a plain Java long: only a value found
// here is joined, so a second join, two joins at once or a changed field never touch a thread
// that is gone.
std::mutex startedMutex;
std::unordered_set<PRThread*> started;

void threadBody(void* arg) {
    jobject self = static_cast<jobject>(arg);
    JvmCall call(1, 0);
    JNIEnv* env = call.env();
    if (env == nullptr) {
        VqJavaUtil::log(VQ_LOG_FAILURE,
                        "a ThreadUtil thread could not attach to the JVM; its "
                        "run() was not called");
        return;
    }
    env->CallVoidMethod(self, _runMID);
    VqJavaUtil::reportException(env);
    env->DeleteGlobalRef(self);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_marquil_server_http_util_misc_ThreadUtil_init(JNIEnv* env,
                                                                              jclass cls) {
    VqNativeScope scope;
    // A missing member leaves a NoSuch...Error pending; it is cleared so that the next lookup is
    // a legal JNI call, and reported instead.
    _runMID = env->GetMethodID(cls, "run", "()V");
    if (_runMID == nullptr) {
        env->ExceptionClear();
        VqJavaUtil::logAssert("_runMID != NULL", "VqJavaThreadUtil");
    }
    _stackSizeFID = env->GetFieldID(cls, "_stackSize", "I");
    if (_stackSizeFID == nullptr) {
        env->ExceptionClear();
        VqJavaUtil::logAssert("_stackSizeFID != NULL", "VqJavaThreadUtil");
    }
    _threadPtrFID = env->GetFieldID(cls, "_threadPtr", "J");
    if (_threadPtrFID == nullptr) {
        env->ExceptionClear();
        VqJavaUtil::logAssert("_threadPtrFID != NULL", "VqJavaThreadUtil");
    }
}

JNIEXPORT jint JNICALL Java_com_marquil_server_http_util_misc_ThreadUtil__1start(JNIEnv* env,
                                                                                 jobject self) {
    VqNativeScope scope;
    if (_runMID == nullptr || _stackSizeFID == nullptr || _threadPtrFID == nullptr) return 1;
    jint stackSize = env->GetIntField(self, _stackSizeFID);
    if (stackSize != 0 && stackSize < kLeastStack) stackSize = kLeastStack;
    jobject global = env->NewGlobalRef(self);
    if (global == nullptr) return 1;
    PRThread* thread = PR_CreateThread(PR_USER_THREAD, threadBody, global, PR_PRIORITY_NORMAL,
                                       PR_GLOBAL_THREAD, PR_JOINABLE_THREAD, PRUint32(stackSize));
    if (thread == nullptr) {
        env->DeleteGlobalRef(global);
        return 1;
    }
    {
        std::lock_guard<std::mutex> guard(startedMutex);
        started.insert(thread);
    }
    env->SetLongField(self, _threadPtrFID, jlong(reinterpret_cast<intptr_t>(thread)));
    return 0;
}

JNIEXPORT void JNICALL Java_com_marquil_server_http_util_misc_ThreadUtil__1join(JNIEnv* env,
                                                                                jobject self) {
    VqNativeScope scope;
    if (_threadPtrFID == nullptr) return;
    auto* thread =
        reinterpret_cast<PRThread*>(static_cast<intptr_t>(env->GetLongField(self, _threadPtrFID)));
    if (thread == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(startedMutex);
        if (started.erase(thread) == 0) return;
    }
    PR_JoinThread(thread);
    // The handle is freed by the join: the field must not offer it again.
    env->SetLongField(self, _threadPtrFID, 0);
}

}  // extern "C"
