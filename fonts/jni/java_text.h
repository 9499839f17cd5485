// What crosses between the natives and the JVM: texts in both directions (Java's modified UTF-8
// against the standard UTF-8 of files and printers), the status texts of the calling class, the
// dialog and status bar callbacks, and the rule that a pending Java exception ends a native.
#ifndef TESSMER_JNI_JAVA_TEXT_H
#define TESSMER_JNI_JAVA_TEXT_H

#include <jni.h>

#include <cstddef>
#include <string>

namespace tessmer {

// Thrown inside a native when a Java exception is pending; the native returns at once and leaves
// the exception to its caller.
struct JavaPending {};

// Throws JavaPending when the JVM has an exception pending.
void checkJava(JNIEnv* env);

// Modified UTF-8 (C0 80 for NUL, surrogate pairs as two three-byte forms) to standard UTF-8.
std::string standardUtf8(const char* modified);
// Any bytes to valid modified UTF-8: valid UTF-8 passes, every other byte is taken as ISO-8859-1,
// NUL becomes C0 80 and a supplementary character a surrogate pair.
std::string modifiedUtf8(const char* bytes, size_t length);
// The longest start of text of at most max bytes that does not split a UTF-8 character.
size_t utf8Cut(const std::string& text, size_t max);

// The standard UTF-8 text of a Java string; a null string is the empty text.
std::string fromJava(JNIEnv* env, jstring s);
// A new Java string holding bytes (JavaPending when it cannot be made).
jstring toJava(JNIEnv* env, const std::string& bytes);

// The static String field of the receiver's class (the status texts "s1" to "s29"); the empty
// text when the field is missing or null.
std::string statusText(JNIEnv* env, jobject self, const char* field);

// Deletes a local reference when it goes out of scope.
class LocalRef {
  public:
    LocalRef(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    ~LocalRef() {
        if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    }
    jobject get() const { return ref_; }

  private:
    JNIEnv* env_;
    jobject ref_;
};

// A Java object that is told texts through one String method (the dialog's setMessageNL, the
// status bar's displayStatus); a null object is told nothing.
class JavaListener {
  public:
    JavaListener(JNIEnv* env, jobject target, const char* method);
    void show(const std::string& text) const;
    // The dialog's keepOpen.
    void keepOpen() const;

  private:
    JNIEnv* env_;
    jobject target_;
    jmethodID show_ = nullptr;
};

// A string element of an array, or a field of an element, as standard UTF-8.
std::string stringElement(JNIEnv* env, jobjectArray array, jsize i);
std::string stringField(JNIEnv* env, jobject object, jfieldID field);
// Stores a new Java string into an array element.
void setElement(JNIEnv* env, jobjectArray array, jsize i, const std::string& bytes);

}  // namespace tessmer

#endif
