// The natives of com.marquil.server.http.session.MMapSessionManager: one session store per Java
// manager, its address kept by the Java side as a long (all 64 bits of it).
#include <jni.h>

#include <cstdint>
#include <new>

#include "mem_map_session_manager.h"
#include "session_fields.h"
#include "vq_java_util.h"

JNIEXPORT jfieldID id_fid = nullptr;
JNIEXPORT jfieldID lastAccessedTime_fid = nullptr;
JNIEXPORT jfieldID maxInactiveInterval_fid = nullptr;
JNIEXPORT jfieldID creationTime_fid = nullptr;
JNIEXPORT jfieldID isValid_fid = nullptr;

namespace {

MemMapSessionManager* managerOf(jlong handle) {
    return reinterpret_cast<MemMapSessionManager*>(static_cast<intptr_t>(handle));
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_marquil_server_http_session_MMapSessionManager__1cppInit(
    JNIEnv* env, jclass, jstring a, jint b, jint c, jint d, jint e, jstring f, jint g) {
    VqNativeScope scope;
    VqUtfChars name(env, a);
    VqUtfChars folder(env, f);
    // The block holds every value of a session. A block larger than a Java array can be (or a
    // negative size) gives a block size of 0, which the store refuses and logs.
    const int64_t block = int64_t(b) * int64_t(d);
    const unsigned blockSize = block > 0 && block <= int64_t(INT32_MAX) ? unsigned(block) : 0;
    auto* manager = new (std::nothrow) MemMapSessionManager(name.get(), blockSize, unsigned(c), 1,
                                                            unsigned(e), folder.get(), unsigned(g));
    return static_cast<jlong>(reinterpret_cast<intptr_t>(manager));
}

JNIEXPORT void JNICALL Java_com_marquil_server_http_session_MMapSessionManager__1cppDestroy(
    JNIEnv*, jclass, jlong manager) {
    VqNativeScope scope;
    if (manager != 0) delete managerOf(manager);
}

JNIEXPORT jboolean JNICALL
Java_com_marquil_server_http_session_MMapSessionManager__1isSessionMangerUsable(JNIEnv*, jclass,
                                                                                jlong manager) {
    VqNativeScope scope;
    if (manager == 0) return JNI_FALSE;
    return managerOf(manager)->isSessionManagerConfigured() == 1 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_marquil_server_http_session_MMapSessionManager__1isValidSession(
    JNIEnv* env, jclass, jlong manager, jstring id) {
    VqNativeScope scope;
    VqUtfChars text(env, id);
    if (manager == 0 || text.get() == nullptr) return JNI_FALSE;
    return managerOf(manager)->isSessionValid(text.get()) == 1 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL
Java_com_marquil_server_http_session_MMapSessionManager__1run_1C_1side_1reaper(JNIEnv*, jclass,
                                                                               jlong manager) {
    VqNativeScope scope;
    return manager == 0 ? 0 : managerOf(manager)->reaper();
}

JNIEXPORT jboolean JNICALL Java_com_marquil_server_http_session_MMapSessionManager__1destroySession(
    JNIEnv* env, jclass, jlong manager, jstring id, jint location) {
    VqNativeScope scope;
    VqUtfChars text(env, id);
    if (manager == 0 || text.get() == nullptr) return JNI_FALSE;
    MemMapSessionManager* store = managerOf(manager);
    // A session another request holds is left to it: nothing is deleted, and that is no failure.
    if (store->lockSession(text.get(), unsigned(location)) != 1) return JNI_TRUE;
    int deleted = store->deleteSessionAtLocation(unsigned(location));
    store->unlockSession(text.get(), unsigned(location));
    return jboolean(deleted & 0xFF);
}

JNIEXPORT void JNICALL
Java_com_marquil_server_http_session_MMapSessionManager__1cacheSessionFieldReference(JNIEnv* env,
                                                                                     jclass) {
    VqNativeScope scope;
    jclass session = env->FindClass("com/marquil/server/http/session/MMapSession");
    if (session == nullptr) return;  // NoClassDefFoundError reaches the Java side
    // A field that is missing leaves its NoSuchFieldError pending for the Java side and its id
    // null, which the session natives check before any use.
    struct {
        jfieldID* id;
        const char* name;
        const char* signature;
    } const fields[] = {{&id_fid, "_id", "Ljava/lang/String;"},
                        {&lastAccessedTime_fid, "_lastAccessedTime", "J"},
                        {&maxInactiveInterval_fid, "_maxInactiveInterval", "J"},
                        {&creationTime_fid, "_creationTime", "J"},
                        {&isValid_fid, "_isValid", "Z"}};
    for (const auto& field : fields) {
        *field.id = env->GetFieldID(session, field.name, field.signature);
        if (*field.id == nullptr) break;
    }
    env->DeleteLocalRef(session);
}

}  // extern "C"
