// A stand-in JVM for the concurrency tests of code that attaches threads and calls Java: a real
// JVM cannot run under ThreadSanitizer, so these tests give JvmCall this one instead. It knows
// only what the attach scope and the thread natives use: attaching and detaching threads, field
// and method ids of a ThreadUtil-like object, global references, and calling run(). Objects are
// FakeObject records passed as jobject. One per process at a time.
#ifndef VQ_FAKE_JVM_H
#define VQ_FAKE_JVM_H

#include <jni.h>

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "jvm_control_internal.h"

namespace vqtest {

struct FakeObject {
    std::atomic<jint> stackSize{0};
    std::atomic<jlong> threadPtr{0};
    std::atomic<int> runs{0};
    std::atomic<int> runsOnAttachedThread{0};
};

class FakeJvm {
  public:
    FakeJvm() {
        instance() = this;
        invoke_.GetEnv = getEnv;
        invoke_.AttachCurrentThread = attach;
        invoke_.AttachCurrentThreadAsDaemon = attach;
        invoke_.DetachCurrentThread = detach;
        vm_.functions = &invoke_;
        native_.GetFieldID = fieldId;
        native_.GetMethodID = methodId;
        native_.GetIntField = getIntField;
        native_.GetLongField = getLongField;
        native_.SetLongField = setLongField;
        native_.NewGlobalRef = newGlobalRef;
        native_.DeleteGlobalRef = deleteGlobalRef;
        native_.CallVoidMethodV = callVoidMethod;  // what JNIEnv::CallVoidMethod calls
        native_.ExceptionCheck = exceptionCheck;
        native_.ExceptionClear = exceptionClear;
        env_.functions = &native_;
        vqjava::useJavaVmForTesting(&vm_);
    }
    ~FakeJvm() {
        vqjava::useJavaVmForTesting(nullptr);
        instance() = nullptr;
    }
    FakeJvm(const FakeJvm&) = delete;
    FakeJvm& operator=(const FakeJvm&) = delete;

    JavaVM* vm() { return &vm_; }
    JNIEnv* env() { return &env_; }
    static jobject object(FakeObject& o) { return reinterpret_cast<jobject>(&o); }

    std::atomic<int> attaches{0};
    std::atomic<int> detaches{0};
    std::atomic<int> globalRefs{0};

  private:
    static FakeJvm*& instance() {
        static FakeJvm* current = nullptr;
        return current;
    }
    static bool& attachedHere() {
        thread_local bool attached = false;
        return attached;
    }
    static FakeObject* of(jobject o) { return reinterpret_cast<FakeObject*>(o); }

    static jint JNICALL getEnv(JavaVM*, void** env, jint) {
        if (!attachedHere()) return JNI_EDETACHED;
        *env = &instance()->env_;
        return JNI_OK;
    }
    static jint JNICALL attach(JavaVM*, void** env, void*) {
        attachedHere() = true;
        instance()->attaches.fetch_add(1);
        *env = &instance()->env_;
        return JNI_OK;
    }
    static jint JNICALL detach(JavaVM*) {
        if (attachedHere()) instance()->detaches.fetch_add(1);
        attachedHere() = false;
        return JNI_OK;
    }

    // Ids are the addresses of these markers.
    static char* marker(const char* name) {
        static char stackSize, threadPtr, run;
        if (std::strcmp(name, "_stackSize") == 0) return &stackSize;
        if (std::strcmp(name, "_threadPtr") == 0) return &threadPtr;
        if (std::strcmp(name, "run") == 0) return &run;
        return nullptr;
    }
    static jfieldID JNICALL fieldId(JNIEnv*, jclass, const char* name, const char*) {
        return reinterpret_cast<jfieldID>(marker(name));
    }
    static jmethodID JNICALL methodId(JNIEnv*, jclass, const char* name, const char*) {
        return reinterpret_cast<jmethodID>(marker(name));
    }
    static jint JNICALL getIntField(JNIEnv*, jobject o, jfieldID) {
        return of(o)->stackSize.load();
    }
    static jlong JNICALL getLongField(JNIEnv*, jobject o, jfieldID) {
        return of(o)->threadPtr.load();
    }
    static void JNICALL setLongField(JNIEnv*, jobject o, jfieldID, jlong value) {
        of(o)->threadPtr.store(value);
    }
    static jobject JNICALL newGlobalRef(JNIEnv*, jobject o) {
        instance()->globalRefs.fetch_add(1);
        return o;
    }
    static void JNICALL deleteGlobalRef(JNIEnv*, jobject) { instance()->globalRefs.fetch_sub(1); }
    static void JNICALL callVoidMethod(JNIEnv*, jobject o, jmethodID, va_list) {
        of(o)->runs.fetch_add(1);
        if (attachedHere()) of(o)->runsOnAttachedThread.fetch_add(1);
    }
    static jboolean JNICALL exceptionCheck(JNIEnv*) { return JNI_FALSE; }
    static void JNICALL exceptionClear(JNIEnv*) {}

    JNIInvokeInterface_ invoke_ = {};
    JNINativeInterface_ native_ = {};
    JavaVM vm_ = {};
    JNIEnv env_ = {};
};

}  // namespace vqtest

#endif
