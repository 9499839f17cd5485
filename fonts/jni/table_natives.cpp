// The natives of XlatManager, CMapManager and TrueTypeConvNative: the translation tables found
// along a directory list, the CMaps installed along another, and the names of a TrueType font.
#include <jni.h>

#include <cstdlib>
#include <string>

#include "base/file.h"
#include "base/filename.h"
#include "convert/truetype_font.h"
#include "java_text.h"
#include "native_state.h"
#include "tessmer/tessmer_natives.h"

#ifndef TESSMER_TABLE_DIR
#error "TESSMER_TABLE_DIR names the folder of the translation tables"
#endif

namespace tessmer {

// A PostScript string literal of the text: "(" and ")" and "\" get a backslash before them.
void StringAppend(std::string& out, const char* text, int length) {
    out += '(';
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    out += ')';
}

namespace {

void appendLiteral(std::string& out, const std::string& text) {
    StringAppend(out, text.data(), static_cast<int>(text.size()));
}

// Builds the text of a PostScript array with one inner array per line. A row holds six string
// literals: the source encoding number in decimal, "1", and the four default strings. With no
// manager set the result is just the outer brackets, the same text getXStr falls back to.
std::string tableList() {
    std::string out = "[\n";
    // This shared pointer keeps the manager, and with it the records read below, alive through the
    // loop even if setpath installs another one meanwhile.
    std::shared_ptr<XlatManager> xman = currentXlatManager();
    if (xman) {
        XlatDescRecord* const* records = xman->getXlatDescArray();
        for (int i = 0; i < xman->countTables(); ++i) {
            const XlatDescRecord* r = records[i];
            // Tables that lead to anything but Unicode, or that are of another kind than the two
            // tested next, get no row, so the number of rows can be lower than countTables().
            if (r->target != kEncUnicode) continue;
            if (r->kind != kXlatBytes256 && r->kind != kXlatWords256) continue;
            out += '[';
            appendLiteral(out, std::to_string(r->source));
            appendLiteral(out, "1");
            for (int n = 1; n <= 4; ++n)
                appendLiteral(out, XlatManager::GetDefaultString(r, n).c_str());
            out += "]\n";
        }
    }
    out += "]\n";
    return out;
}

// The listing for the directory list, searched again only when the list changed.
std::shared_ptr<SystemCMapPath> cmapListing(const std::string& list) {
    NativeState& s = nativeState();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // The null test matters before the first search, when there is no listing yet to return
        // whatever the stored path holds.
        if (s.scmap && s.path == list) return s.scmap;
    }
    // The search runs with the lock released, so other natives are not held up by it. Two threads
    // may therefore both search; the later one to finish leaves its listing in the cache, and both
    // get a valid one.
    auto listing = std::make_shared<SystemCMapPath>(list.c_str());
    std::lock_guard<std::mutex> hold(s.lock);
    // Listing and path change under one lock, so the stored path is always the one the stored
    // listing was made for.
    s.scmap = listing;
    s.path = list;
    return listing;
}

jobjectArray stringArray(JNIEnv* env, unsigned count) {
    LocalRef cls(env, env->FindClass("java/lang/String"));
    checkJava(env);
    // Fills the new array, so an element that is not set later is an empty string and not null.
    LocalRef empty(env, toJava(env, std::string()));
    jobjectArray array =
        env->NewObjectArray(static_cast<jsize>(count), static_cast<jclass>(cls.get()), empty.get());
    checkJava(env);
    return array;
}

// Serves both listing natives; files picks full paths over CMap names. A failed search gives an
// empty array, while a failure on the Java side gives null.
jobjectArray listNative(JNIEnv* env, jstring dirs, bool files) {
    try {
        std::shared_ptr<SystemCMapPath> listing;
        try {
            listing = cmapListing(fromJava(env, dirs));
        } catch (const JavaPending&) {
            // Passed on to the outer handler, because JNI does not allow a new array to be created
            // while a Java exception is pending.
            throw;
        } catch (...) {
            return stringArray(env, 0);
        }
        jobjectArray array = stringArray(env, listing->count());
        for (unsigned i = 0; i < listing->count(); ++i) {
            string text = files ? listing->files()[i].full() : listing->names()[i];
            setElement(env, array, static_cast<jsize>(i), text.c_str());
        }
        return array;
    } catch (...) {
        return nullptr;
    }
}

// The CMap name of a file through the one-entry cache; false when the file is not a readable
// CMap, which is never cached.
bool recogniseCMap(const std::string& name, std::string& cmapName) {
    // An emptied cache holds an empty file name, so without this test an empty name would match it
    // and be reported as a CMap.
    if (name.empty()) return false;
    NativeState& s = nativeState();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (name == s.filecache) {
            cmapName = s.cmapcache;
            return true;
        }
        // Emptied before the file is read: if the read fails, no entry is left and the next call
        // reads its file again.
        s.filecache.clear();
    }
    try {
        // Read without the lock, as in cmapListing. After isCMap has succeeded, GetCMapName for
        // the same file is normally answered from the cache without a second read.
        cmapName = GetCMapName(filename(name.c_str())).c_str();
    } catch (...) {
        return false;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    s.filecache = name;
    s.cmapcache = cmapName;
    return true;
}

}  // namespace

}  // namespace tessmer

using namespace tessmer;

extern "C" {

JNIEXPORT void JNICALL Java_XlatManager_setpath(JNIEnv* env, jobject, jstring dirs) {
    try {
        std::string list = fromJava(env, dirs);
        // Built before the lock is taken, so an exception here leaves the current manager in place
        // and no other thread waits for the loading.
        auto xman = std::make_shared<XlatManager>(list.c_str());
        NativeState& s = nativeState();
        std::lock_guard<std::mutex> hold(s.lock);
        s.xman = xman;
    } catch (...) {
        // A list that cannot be read leaves the tables as they were.
    }
}

JNIEXPORT jstring JNICALL Java_XlatManager_getXStr(JNIEnv* env, jobject) {
    try {
        std::string list;
        try {
            list = tableList();
        } catch (...) {
            // A failure while listing still gives Java a well-formed empty list; null is returned
            // only when the Java string itself cannot be made.
            list = "[\n]\n";
        }
        return toJava(env, list);
    } catch (...) {
        return nullptr;
    }
}

JNIEXPORT jstring JNICALL Java_XlatManager_GetPlatformDefaultPath(JNIEnv* env, jobject) {
    try {
        return toJava(env, TESSMER_TABLE_DIR);
    } catch (...) {
        return nullptr;
    }
}

JNIEXPORT jobjectArray JNICALL Java_CMapManager_GetCMapsPrim(JNIEnv* env, jobject, jstring dirs) {
    return listNative(env, dirs, false);
}

JNIEXPORT jobjectArray JNICALL Java_CMapManager_GetCMapFilesPrim(JNIEnv* env, jobject,
                                                                 jstring dirs) {
    return listNative(env, dirs, true);
}

JNIEXPORT jstring JNICALL Java_CMapManager_GetEnvCMapPath(JNIEnv* env, jobject) {
    try {
        const char* value = std::getenv("CRV_CMAPPATH");
        // getenv returns null for an unset variable, so unset and empty look the same to Java.
        return toJava(env, value != nullptr ? value : "");
    } catch (...) {
        return nullptr;
    }
}

JNIEXPORT jboolean JNICALL Java_CMapManager_isCMap(JNIEnv* env, jobject, jstring file) {
    try {
        std::string name;
        return recogniseCMap(fromJava(env, file), name) ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        return JNI_FALSE;
    }
}

JNIEXPORT jstring JNICALL Java_CMapManager_GetCMapName(JNIEnv* env, jobject, jstring file) {
    try {
        std::string name;
        // An unrecognised file gives an empty string; null means that a string conversion failed.
        if (!recogniseCMap(fromJava(env, file), name)) name.clear();
        return toJava(env, name);
    } catch (...) {
        return nullptr;
    }
}

// Returns 0 on success and 1 on any failure. The elements are filled in order, so after a 1 the
// first ones may already have been replaced.
JNIEXPORT jint JNICALL Java_TrueTypeConvNative_parseInfo(JNIEnv* env, jobject, jstring file,
                                                         jobjectArray info) {
    try {
        // The null test must come first, since GetArrayLength may not be given null. Five elements
        // are needed for indexes 0 to 4 below.
        if (info == nullptr || env->GetArrayLength(info) < 5) return 1;
        std::string path = fromJava(env, file);
        TrueTypeFont font;
        try {
            font.Assign(path.c_str());
        } catch (const JavaPending&) {
            throw;
        } catch (...) {
            return 1;
        }
        // A reference into font, which therefore has to stay in scope until the last name is
        // copied out.
        const NamingTable2& names = font.names();
        setElement(env, info, 0, names.psname);
        setElement(env, info, 1, names.fullname);
        setElement(env, info, 2, names.uniqueid);
        setElement(env, info, 3, names.copyright);
        setElement(env, info, 4, "TrueType");
        return 0;
    } catch (...) {
        return 1;
    }
}

}  // extern "C"
