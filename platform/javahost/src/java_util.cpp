// The helpers' reports to the server log (exceptions, assertions), the native address in a Java
// long field, the per-thread native bracket and runGlobal.
#include <cstdarg>
#include <string>

#include "vq_java_util.h"
#include "vqapi.h"

namespace {

// One counter per thread, so the bracket needs no lock and a thread's depth says nothing about the
// others.
thread_local int nativeDepth = 0;

// The exception's stack trace as Throwable.printStackTrace writes it; every step that may throw is
// checked, and a failure leaves only a short text.
std::string describe(JNIEnv* env, jthrowable thrown) {
    std::string text = "(the exception could not be described)";
    // The frame holds the three classes, the writer, the printer and the trace, six references,
    // and frees them together at the end. If it cannot be had, an exception is pending and must be
    // cleared before returning.
    if (env->PushLocalFrame(8) != 0) {
        env->ExceptionClear();
        return text;
    }
    // Each lookup runs only if the one before succeeded, since FindClass must not be called with
    // an exception pending. A non-null throwableClass therefore means that all three were found.
    jclass writerClass = env->FindClass("java/io/StringWriter");
    jclass printClass = writerClass ? env->FindClass("java/io/PrintWriter") : nullptr;
    jclass throwableClass = printClass ? env->FindClass("java/lang/Throwable") : nullptr;
    if (throwableClass != nullptr) {
        jmethodID newWriter = env->GetMethodID(writerClass, "<init>", "()V");
        jmethodID newPrint = env->GetMethodID(printClass, "<init>", "(Ljava/io/Writer;)V");
        jmethodID print =
            env->GetMethodID(throwableClass, "printStackTrace", "(Ljava/io/PrintWriter;)V");
        jmethodID flush = env->GetMethodID(printClass, "flush", "()V");
        jmethodID toString = env->GetMethodID(writerClass, "toString", "()Ljava/lang/String;");
        jobject writer = toString ? env->NewObject(writerClass, newWriter) : nullptr;
        jobject printer = writer ? env->NewObject(printClass, newPrint, writer) : nullptr;
        if (printer != nullptr) {
            env->CallVoidMethod(thrown, print, printer);
            if (!env->ExceptionCheck()) env->CallVoidMethod(printer, flush);
            // A throw while printing or flushing gives a null trace, for which chars holds no
            // text, and the fallback text stays.
            jstring trace = env->ExceptionCheck()
                                ? nullptr
                                : static_cast<jstring>(env->CallObjectMethod(writer, toString));
            VqUtfChars chars(env, trace);
            if (chars.get() != nullptr) {
                text = chars.get();
                // printStackTrace ends its last line with a line break; without it the log entry
                // has no empty line at its end.
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
            }
        }
    }
    // Whatever failed above is dropped here, so the caller gets back an environment with no
    // exception pending.
    env->ExceptionClear();
    env->PopLocalFrame(nullptr);
    return text;
}

}  // namespace

int VqJavaUtil::init() {
    return 0;
}

// Gives 1 if an exception was pending, which is then logged and cleared, and 0 if there was none
// or env is null.
int VqJavaUtil::reportException(JNIEnv* env) {
    if (env == nullptr || !env->ExceptionCheck()) return 0;
    jthrowable thrown = env->ExceptionOccurred();
    // Clearing comes before describe, because the class lookups and method calls there are not
    // allowed while an exception is pending.
    env->ExceptionClear();
    std::string text = describe(env, thrown);
    env->DeleteLocalRef(thrown);
    log(VQ_LOG_FAILURE, "Java exception: %s", text.c_str());
    return 1;
}

void VqJavaUtil::logAssert(const char* condition, const char* source) {
    log(VQ_LOG_FAILURE, "assertion failed: %s (%s)", condition ? condition : "(null)",
        source ? source : "(null)");
}

void VqJavaUtil::log(int degree, const char* format, ...) {
    va_list args;
    va_start(args, format);
    INTereport_v(degree, format, args);
    va_end(args);
}

void* VqJavaUtil::getArgs(JNIEnv* env, jobject object, jfieldID field) {
    if (env == nullptr || object == nullptr || field == nullptr) return nullptr;
    jlong address = env->GetLongField(object, field);
    // The cast through intptr_t brings the 64-bit field to the width of a pointer before it is
    // turned into one.
    return reinterpret_cast<void*>(static_cast<intptr_t>(address));
}

// Gives the depth before the call, which the caller hands to cb_leave. Two nested calls on a fresh
// thread give 0 and 1 and leave the depth at 2.
int VqJavaUtil::cb_enter() {
    return nativeDepth++;
}

// Restores the saved depth instead of subtracting one, so an outer cb_leave(0) gives 0 again even
// if an inner bracket was not closed.
void VqJavaUtil::cb_leave(int token) {
    nativeDepth = token;
}

int VqJavaUtil::cbDepth() {
    return nativeDepth;
}

// Runs fn on the calling thread before returning, whatever the setting says. A null fn gives 1 and
// nothing is run.
int VqJavaUtil::runGlobal(void (*fn)(void*), void* arg, int) {
    if (fn == nullptr) return 1;
    fn(arg);
    return INTconf_getboolean("JvmNativeThreads", 1) ? 0 : 1;
}
