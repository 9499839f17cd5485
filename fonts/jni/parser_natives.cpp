// The natives of PSFileParser: the names of a Type 1 font, a CIDFont resource or a CMap resource
// for the Java side, as a result code and a String array.
#include <jni.h>

#include <string>

#include "base/file.h"
#include "base/filename.h"
#include "base/ps_scanner.h"
#include "java_text.h"
#include "printer/resource_info.h"
#include "tessmer/tessmer_natives.h"
#include "type1_header.h"

namespace tessmer {

namespace {

// Each native checks the size of the Java array, reads the file through a parser, and only then
// fills the array, reporting the outcome as one of these codes. The CIDFont and CMap natives
// differ only in the reader they hand to parseResource, while the Type 1 native works on a
// t1FontInfo that it must release itself. No C++ exception may cross into the JVM, so an outer
// handler turns whatever is left into kNotParsed; a Java exception that was pending stays pending
// for the caller.
enum : jint { kParsed = 0, kNotParsed = 1, kBadValue = 2, kFileError = 3 };

// A null array counts as empty, so the size checks of the callers reject it without a separate
// test.
jsize arrayLength(JNIEnv* env, jobjectArray array) {
    return array != nullptr ? env->GetArrayLength(array) : 0;
}

// parseCID and parseCMap: the resource's name, its "name registry ordering supplement" line and
// its notice or copyright text.
template <class Reader>
jint parseResource(JNIEnv* env, jstring file, jobjectArray result, Reader read) {
    try {
        if (arrayLength(env, result) < 3) return kNotParsed;
        std::string path = fromJava(env, file);
        string name, registry, ordering, notice;
        int supplement = 0;
        // Only the reader runs inside this inner block, so its errors get codes of their own,
        // while a failure on the Java side goes to the outer handler.
        try {
            read(filename(path.c_str()), name, registry, ordering, supplement, notice);
        } catch (const PSScanner::scanerror&) {
            return kNotParsed;
        } catch (int) {
            return kBadValue;
        } catch (const file::fileerror&) {
            return kFileError;
        } catch (const filename::xfileaccess&) {
            return kFileError;
        }
        std::string line = std::string(name.c_str()) + " " + registry.c_str() + " " +
                           ordering.c_str() + " " + std::to_string(supplement);
        setElement(env, result, 0, name.c_str());
        setElement(env, result, 1, line);
        setElement(env, result, 2, notice.c_str());
        return kParsed;
    } catch (...) {
        return kNotParsed;
    }
}

}  // namespace

}  // namespace tessmer

using namespace tessmer;

extern "C" {

JNIEXPORT jint JNICALL Java_PSFileParser_parseFile(JNIEnv* env, jobject, jstring file,
                                                   jobjectArray result) {
    t1FontInfo* info = nullptr;
    try {
        jsize size = arrayLength(env, result);
        if (size < 5) return kNotParsed;
        std::string path = fromJava(env, file);
        info = getType1FontInfo(path.c_str());
        if (info == nullptr) return kNotParsed;
        // A record without any of the five identifying values counts as not parsed, even if it has
        // a notice.
        if (info->FontName == nullptr && info->FullName == nullptr && info->FamilyName == nullptr &&
            info->FontType == nullptr && info->UniqueID == nullptr) {
            deallocateType1FontInfo(info);
            return kNotParsed;
        }
        const char* values[] = {info->FontName, info->FullName, info->FamilyName,
                                info->FontType, info->UniqueID, info->Notice};
        // The notice is optional: a caller with a five-element array simply does not receive it.
        jsize count = size >= 6 ? 6 : 5;
        // Values the font lacks are skipped, so their elements keep what the caller put there.
        for (jsize i = 0; i < count; ++i)
            if (values[i] != nullptr) setElement(env, result, i, values[i]);
        // The strings in values belong to info, so it can be released only after they have been
        // copied into Java strings.
        deallocateType1FontInfo(info);
        return kParsed;
    } catch (...) {
        deallocateType1FontInfo(info);
        return kNotParsed;
    }
}

JNIEXPORT jint JNICALL Java_PSFileParser_parseCID(JNIEnv* env, jobject, jstring file,
                                                  jobjectArray result) {
    return parseResource(env, file, result, GetCIDProps);
}

JNIEXPORT jint JNICALL Java_PSFileParser_parseCMap(JNIEnv* env, jobject, jstring file,
                                                   jobjectArray result) {
    return parseResource(env, file, result, GetCMapProps);
}

}  // extern "C"
