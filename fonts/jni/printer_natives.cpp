// The simple printer natives of PrinterProperties (properties, reset, disk initialisation, sample
// and font list pages), the kind of a font file, the progress value and the version natives.
#include <jni.h>

#include <mutex>
#include <string>

#include "base/file.h"
#include "base/filename.h"
#include "base/version.h"
#include "download_road.h"
#include "java_text.h"
#include "printer/printer_jobs.h"
#include "printer_native.h"
#include "tessmer/tessmer_natives.h"

namespace tessmer {

namespace {

// The download progress the natives report; nothing in the library sets it.
std::mutex mut_lock;
// Read and written only while mut_lock is held.
int currentstatus = 0;

// The page size for the font list; the sample page takes its size from the Java caller instead.
constexpr int kListWidth = 612;
constexpr int kListHeight = 792;

}  // namespace

}  // namespace tessmer

using namespace tessmer;

extern "C" {

JNIEXPORT jstring JNICALL Java_crvVersion_build(JNIEnv* env, jobject) {
    try {
        return toJava(env, version::v_full);
    } catch (...) {
        // An exception must not leave a native, so a failure to make the string returns null and
        // leaves any pending Java exception to the caller.
        return nullptr;
    }
}

JNIEXPORT jstring JNICALL Java_crvVersion_date(JNIEnv* env, jobject) {
    try {
        return toJava(env, version::v_date);
    } catch (...) {
        return nullptr;
    }
}

JNIEXPORT jstring JNICALL Java_PrinterProperties_queryPrinterProps(JNIEnv* env, jobject self,
                                                                   jstring printer,
                                                                   jobject statusBar) {
    return printerNative(env, [&](std::string& result) {
        // The status texts are fetched before connecting, so a Java exception raised here ends the
        // native before the printer is contacted.
        std::string s1 = statusText(env, self, "s1");
        std::string s4 = statusText(env, self, "s4");
        JavaListener status(env, statusBar, "displayStatus");
        status.show(s1);
        // A failed connection throws out of the body, and printerNative turns a stream error into
        // "-" and its code. The connection closes when the body ends, whether normally or through
        // an exception.
        auto connection = connectPrinter(env, printer);
        status.show(s4);
        result += replyText(GetProperties(connection.get(), nullptr));
        // Blanks the status bar on success only; after a failure the last text shown remains
        // there.
        status.show(" ");
    });
}

JNIEXPORT jstring JNICALL Java_PrinterProperties_ResetPrinter(JNIEnv* env, jobject self,
                                                              jstring printer, jstring password,
                                                              jobject statusBar) {
    // The result parameter is left unnamed because nothing is appended, so the caller sees only
    // "+" or a failure.
    return printerNative(env, [&](std::string&) {
        // A null password becomes the empty text, so the job is given a valid pointer in either
        // case.
        std::string pass = fromJava(env, password);
        std::string s1 = statusText(env, self, "s1");
        std::string s5 = statusText(env, self, "s5");
        JavaListener status(env, statusBar, "displayStatus");
        status.show(s1);
        auto connection = connectPrinter(env, printer);
        status.show(s5);
        Reset(connection.get(), pass.c_str(), nullptr);
    });
}

JNIEXPORT jstring JNICALL Java_PrinterProperties_FormatDisk(JNIEnv* env, jobject, jstring printer,
                                                            jstring password) {
    return printerNative(env, [&](std::string& result) {
        std::string pass = fromJava(env, password);
        auto connection = connectPrinter(env, printer);
        // The disk is initialised before the query on the same connection, so the returned
        // properties describe the printer afterwards. If this step throws, the query is skipped
        // and the result is the failure alone.
        InitializeDisk(connection.get(), pass.c_str(), nullptr);
        result += replyText(GetProperties(connection.get(), nullptr));
    });
}

JNIEXPORT jstring JNICALL Java_PrinterProperties_PrintSample(JNIEnv* env, jobject, jstring printer,
                                                             jstring fontName, jboolean hexadecimal,
                                                             jint width, jint height) {
    return printerNative(env, [&](std::string&) {
        std::string font = fromJava(env, fontName);
        auto connection = connectPrinter(env, printer);
        // Only the exact value JNI_TRUE selects hexadecimal.
        PrintFontSampleSB(connection.get(), font.c_str(), hexadecimal == JNI_TRUE, width, height,
                          nullptr);
    });
}

JNIEXPORT jstring JNICALL Java_PrinterProperties_PrintFontList(JNIEnv* env, jobject,
                                                               jstring printer) {
    return printerNative(env, [&](std::string&) {
        // With a null printer the title is empty, and connectPrinter deals with the missing name
        // itself.
        std::string title = fromJava(env, printer);
        auto connection = connectPrinter(env, printer);
        PrintFontList(connection.get(), title.c_str(), kListWidth, kListHeight, nullptr);
    });
}

JNIEXPORT jint JNICALL Java_PrinterProperties_GetFileType(JNIEnv* env, jobject, jstring name) {
    try {
        std::string path = fromJava(env, name);
        // Opened for reading only and closed at the end of the block, so asking for a file's kind
        // does not change it.
        file f(filename(path.c_str()), file::readonly);
        return GetFontType(f);
    } catch (...) {
        // Covers a missing or unreadable file as well as a Java exception from fetching the name,
        // which stays pending.
        return kFontUnknown;
    }
}

JNIEXPORT jint JNICALL Java_PrinterProperties_DownloadProgress(JNIEnv*, jobject) {
    // The lock is released after the return value has been copied, so the caller gets one complete
    // value.
    std::lock_guard<std::mutex> hold(mut_lock);
    return currentstatus;
}

JNIEXPORT void JNICALL getDownloadProgress(int percent) {
    // Takes the same lock as DownloadProgress, so a store and a read on different threads do not
    // race. The value replaces the previous one as given.
    std::lock_guard<std::mutex> hold(mut_lock);
    currentstatus = percent;
}

}  // extern "C"
