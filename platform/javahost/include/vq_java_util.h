// The web server's helpers for Java-facing code (libVqJavaUtil): Java strings and arrays from the
// server's texts, exception and assertion reports to the server log, the native address kept in a
// Java long field, the per-thread bracket every JNI native opens, local references owned by a
// scope, running work on a thread that can reach the JVM, and the version marker of a cache folder.
#ifndef VQ_JAVA_UTIL_H
#define VQ_JAVA_UTIL_H

#include <jni.h>

#include <cstddef>

class VqJavaUtil {
  public:
    // Prepares the helpers; may be called any number of times. 0.
    static int init();
    // Keeps global references to the classes the array helpers make (String, byte[]) once a JVM
    // runs; 0, or -1 when a class cannot be found (the exception is logged and cleared).
    static int java_init(JNIEnv* env);

    // FindClass made into a global reference the caller deletes; null when the class cannot be
    // found (the exception is logged and cleared).
    static jclass findClassGlobal(JNIEnv* env, const char* name);

    // A Java String of the server's own text: read as UTF-8 when it is valid UTF-8 (the bytes C0 80
    // standing for U+0000, as the server writes a String's U+0000), else as ISO-8859-1 (each byte
    // one character). Null for a null text or when no String could be made.
    static jstring createString(JNIEnv* env, const char* text);
    static jstring createString(JNIEnv* env, const char* text, size_t length);
    // A Java String of a text the server received from outside (a request's line, header fields,
    // CGI variables, a certificate's names), which never holds the server's own form of U+0000:
    // as createString, except that C0 80 is an overlong form there, so such a text is no UTF-8 and
    // reads as ISO-8859-1.
    static jstring createReceivedString(JNIEnv* env, const char* text);
    // A String[] of count texts (null texts stay null elements); null when count is negative, the
    // texts are missing or the array cannot be made.
    static jobjectArray createStringArray(JNIEnv* env, const char* const* texts, int count);
    // The same of texts received from outside, each as createReceivedString makes it.
    static jobjectArray createReceivedStringArray(JNIEnv* env, const char* const* texts, int count);
    // A byte[] holding the text's bytes (without the closing NUL), with each C0 80 of a text that
    // createString reads as UTF-8 given back as the byte 0; null for a null text.
    static jbyteArray createStringBytes(JNIEnv* env, const char* text);
    // A byte[][] of count texts, as createStringBytes makes each.
    static jobjectArray createStringBytesArray(JNIEnv* env, const char* const* texts, int count);

    // 1 when an exception was pending: its text and stack go to the server log (degree 3) and it
    // is cleared. 0 when none was pending.
    static int reportException(JNIEnv* env);
    // Logs a failed condition of the named source at degree 3; never aborts.
    static void logAssert(const char* condition, const char* source);
    // One line to the server log at the given degree (printf-like).
    static void log(int degree, const char* format, ...)
#ifdef __GNUC__
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // The native address kept in the object's long field (all 64 bits); null for a null object
    // or field.
    static void* getArgs(JNIEnv* env, jobject object, jfieldID field);

    // The bracket of every JNI native: cb_enter gives the calling thread's depth before entering
    // (the token) and raises it; cb_leave(token) puts the depth back to the token.
    static int cb_enter();
    static void cb_leave(int token);
    // The calling thread's depth: 0 outside every native.
    static int cbDepth();

    // Runs fn(arg) on the calling thread: every server worker can attach to the JVM. 0; 1 (after
    // running) when the server's setting JvmNativeThreads is "no", and 1 for a null fn. flag is
    // not used: the work is always done before runGlobal returns.
    static int runGlobal(void (*fn)(void* arg), void* arg, int flag);

    // Keeps the marker file of folder dir at version: when the marker holds another version (or
    // none), everything in the folder is removed first, without following symbolic links. The
    // folder is made when missing. 1, or 0 when the folder cannot be made, emptied or written.
    static int fixCacheVersion(const char* dir, int version);
};

// The bracket of a JNI native as a scope: cb_enter when made, cb_leave(token) on every return.
class VqNativeScope {
  public:
    VqNativeScope() : token_(VqJavaUtil::cb_enter()) {}
    ~VqNativeScope() { VqJavaUtil::cb_leave(token_); }
    VqNativeScope(const VqNativeScope&) = delete;
    VqNativeScope& operator=(const VqNativeScope&) = delete;

  private:
    int token_;
};

// A local reference owned by the scope: deleted when the scope ends (a null one is left alone).
template <typename T>
class VqLocalRef {
  public:
    VqLocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~VqLocalRef() {
        if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    }
    VqLocalRef(const VqLocalRef&) = delete;
    VqLocalRef& operator=(const VqLocalRef&) = delete;

    T get() const { return ref_; }

  private:
    JNIEnv* env_;
    T ref_;
};

// A String argument as the server's text for the life of the scope: UTF-8, a character beyond
// U+FFFF as its four bytes, a surrogate without its partner as U+FFFD and U+0000 as the bytes C0 80
// (so that the text stays one C string); the reverse of createString. A null String stays null.
// While an exception is pending (an earlier conversion failed) it converts nothing, so a native's
// conversions in a row make no JNI call after a failure; the native checks ExceptionCheck once.
// Without memory for the text it leaves an OutOfMemoryError pending.
class VqUtfChars {
  public:
    VqUtfChars(JNIEnv* env, jstring text);
    ~VqUtfChars();
    VqUtfChars(const VqUtfChars&) = delete;
    VqUtfChars& operator=(const VqUtfChars&) = delete;

    const char* get() const { return chars_; }

  private:
    // Texts of up to this many bytes need no allocation.
    static constexpr size_t kInline = 256;
    char* chars_ = nullptr;
    char inline_[kInline];
};

#endif
