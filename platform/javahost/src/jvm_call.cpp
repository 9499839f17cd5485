// The attach scope: a thread gets a JNI environment, attaching itself when it has none. Sticky
// attaches are undone by a thread-exit hook, so a worker that ends leaves no JVM thread behind.
#include <pthread.h>

#include <atomic>

#include "jvm_control.h"
#include "jvm_control_internal.h"

namespace {

pthread_key_t stickyKey;
pthread_once_t stickyKeyOnce = PTHREAD_ONCE_INIT;

// Runs as the thread ends, for a thread that attached stickily.
void detachEndingThread(void* vm) {
    if (static_cast<JavaVM*>(vm)->DetachCurrentThread() == JNI_OK) vqjava::countDetach();
}

void makeStickyKey() {
    pthread_key_create(&stickyKey, detachEndingThread);
}

}  // namespace

namespace vqjava {

std::atomic<long> attaches{0};
std::atomic<long> detaches{0};

void detachWhenThreadEnds(JavaVM* vm) {
    pthread_once(&stickyKeyOnce, makeStickyKey);
    pthread_setspecific(stickyKey, vm);
}

void countAttach() {
    attaches.fetch_add(1);
}

void countDetach() {
    detaches.fetch_add(1);
}

}  // namespace vqjava

JvmCall::JvmCall(int attach, int sticky) : vm_(JVMControl::current()) {
    if (vm_ == nullptr) return;
    void* env = nullptr;
    jint rc = vm_->GetEnv(&env, JNI_VERSION_1_8);
    if (rc == JNI_OK) {
        env_ = static_cast<JNIEnv*>(env);  // attached already: this scope changes nothing
        return;
    }
    if (rc != JNI_EDETACHED || !attach) return;
    JavaVMAttachArgs args = {JNI_VERSION_1_8, nullptr, nullptr};
    if (vm_->AttachCurrentThreadAsDaemon(&env, &args) != JNI_OK) return;
    vqjava::countAttach();
    env_ = static_cast<JNIEnv*>(env);
    if (sticky)
        vqjava::detachWhenThreadEnds(vm_);
    else
        detachAtEnd_ = true;
}

JvmCall::~JvmCall() {
    if (detachAtEnd_ && vm_->DetachCurrentThread() == JNI_OK) vqjava::countDetach();
}
