// The JVM of a test program built with vq_add_jvm_test: the in-memory web server is started with
// a configuration naming the test's class path, java.library.path, -Xcheck:jni and JVM options,
// and the JVM is created from it through JVMControl::acquire, once per process. Plus small JNI
// helpers for the tests' own calls into their Java drivers.
#ifndef VQJVM_TEST_H
#define VQJVM_TEST_H

#include <gtest/gtest.h>
#include <jni.h>

#include <cstdarg>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jvm_control.h"
#include "vqhost_seam.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace vqtest {

// The folder of this process's server: its configuration's relative paths and its error log.
inline TempDir& jvmFolder() {
    static TempDir* folder = new TempDir("vqjvm");  // kept to the end: the JVM outlives tests
    return *folder;
}

// The server's error log so far.
inline std::string serverLog() {
    return readFile(jvmFolder() / "errors");
}

// The server configuration the JVM is created from; extra lines (settings) come before the
// virtual server.
inline std::string jvmServerConfig(const std::string& extra) {
    std::string config = "ErrorLog errors\nJvmCheckJni yes\n";
    std::vector<std::string> jars;
    std::stringstream classPath(VQ_JVM_CLASS_PATH);
    for (std::string entry; std::getline(classPath, entry, ':');) jars.push_back(entry);
    config += "JvmEngineJar " + jars.at(0) + "\n";
    for (size_t i = 1; i < jars.size(); ++i) config += "JvmClassPath " + jars[i] + "\n";
    std::stringstream libraryPath(VQ_JVM_LIBRARY_PATH);
    for (std::string entry; std::getline(libraryPath, entry, ':');)
        if (!entry.empty()) config += "JvmLibraryPath " + entry + "\n";
    std::stringstream options(VQ_JVM_OPTIONS);
    for (std::string option; std::getline(options, option, '\n');)
        if (!option.empty()) config += "JvmOption " + option + "\n";
    return config + extra + "\nVirtualServer id=vs1\n";
}

// The calling thread's JNI environment in the process's JVM (made on the first call, with the
// extra configuration lines of that call). Null, with a test failure, when it cannot be made.
inline JNIEnv* jvmEnv(const std::string& extraConfig = "") {
    static std::string started =
        vqhost::startFromText(jvmServerConfig(extraConfig), jvmFolder().path());
    if (!started.empty()) {
        ADD_FAILURE() << "the server did not start: " << started;
        return nullptr;
    }
    JavaVM* vm = JVMControl::acquire();
    void* env = nullptr;
    if (vm == nullptr || vm->GetEnv(&env, JNI_VERSION_1_8) != JNI_OK) {
        ADD_FAILURE() << "no JVM for this thread; the log says: " << serverLog();
        return nullptr;
    }
    return static_cast<JNIEnv*>(env);
}

// A pending exception fails the test (with its stack on standard error) and is cleared.
inline bool noJavaException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return true;
    env->ExceptionDescribe();
    env->ExceptionClear();
    ADD_FAILURE() << "a Java exception was thrown";
    return false;
}

// A class of the tests' drivers or of the servlet engine, as a local reference.
inline jclass javaClass(JNIEnv* env, const char* name) {
    jclass cls = env->FindClass(name);
    noJavaException(env);
    EXPECT_NE(cls, nullptr) << name;
    return cls;
}

inline jmethodID staticMethod(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jmethodID id = cls != nullptr ? env->GetStaticMethodID(cls, name, signature) : nullptr;
    noJavaException(env);
    EXPECT_NE(id, nullptr) << name << signature;
    return id;
}

// A Java String as UTF-8 (surrogate pairs joined); "(null)" for null.
inline std::string utf8(JNIEnv* env, jstring text) {
    if (text == nullptr) return "(null)";
    const jsize length = env->GetStringLength(text);
    std::vector<jchar> units(size_t(length) + 1);
    env->GetStringRegion(text, 0, length, units.data());
    std::string out;
    for (jsize i = 0; i < length; ++i) {
        uint32_t c = units[size_t(i)];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && units[size_t(i) + 1] >= 0xDC00 &&
            units[size_t(i) + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[size_t(++i)] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A Java String made from UTF-8 by the JVM itself.
inline jstring javaString(JNIEnv* env, const std::string& text) {
    return env->NewStringUTF(text.c_str());
}

// A byte[] of the bytes.
inline jbyteArray javaBytes(JNIEnv* env, const std::string& bytes) {
    jbyteArray array = env->NewByteArray(jsize(bytes.size()));
    env->SetByteArrayRegion(array, 0, jsize(bytes.size()),
                            reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
}

// Calls a static method returning a String; its text as UTF-8 ("(null)" for null). An exception
// fails the test.
inline std::string callStaticString(JNIEnv* env, const char* className, const char* method,
                                    const char* signature, ...) {
    jclass cls = javaClass(env, className);
    jmethodID id = staticMethod(env, cls, method, signature);
    if (id == nullptr) return "";
    va_list args;
    va_start(args, signature);
    auto text = static_cast<jstring>(env->CallStaticObjectMethodV(cls, id, args));
    va_end(args);
    noJavaException(env);
    std::string result = utf8(env, text);
    env->DeleteLocalRef(text);
    env->DeleteLocalRef(cls);
    return result;
}

// The JNI names ("Java_...") the test's native libraries export, sorted, one a line.
inline std::string exportedJniNames() {
    return capture("nm -D --defined-only " + quote(VQ_JVM_NATIVE_FILES) +
                   " | awk '{print $3}' | grep '^Java_' | sort");
}

}  // namespace vqtest

#endif
