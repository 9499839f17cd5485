// The natives of com.marquil.server.http.session.MMapSession: create, find, load and save one
// session in the store. Load and create leave the session locked for the request working on it;
// save unlocks it in every case.
#include <jni.h>

#include <cstdint>

#include "mem_map_session_manager.h"
#include "session_fields.h"
#include "session_id.h"
#include "vq_java_util.h"
#include "vqapi.h"

namespace {

// Load and save must name the value by the same key, or a saved session would not be found again.
const char kKey[] = "httpsession";

MemMapSessionManager* managerOf(jlong handle) {
    return reinterpret_cast<MemMapSessionManager*>(static_cast<intptr_t>(handle));
}

// A field id is null when its lookup failed, and JNI must not be given a null id; that field is
// then left as it was.
void setLong(JNIEnv* env, jobject object, jfieldID field, long value) {
    if (field != nullptr) env->SetLongField(object, field, jlong(value));
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_marquil_server_http_session_MMapSession__1createSession(
    JNIEnv* env, jobject self, jlong manager, jbyteArray id, jint value) {
    VqNativeScope scope;
    sessmap::SessionId sid(env, id);
    if (manager == 0 || !sid.usable()) return -1;
    MemMapSessionManager* store = managerOf(manager);
    unsigned location = 0;
    long lastAccessed = 0, created = 0;
    if (store->createSession(sid.text(), unsigned(value), location, lastAccessed, created) != 1)
        return -1;
    // Going through jint makes a location above 2147483647 negative. Load and save take the
    // location as a jint and cast it back to unsigned, which restores the same bits.
    const jlong result = jlong(jint(location));
    // If the lock is not obtained, the Java time fields stay untouched, but the new session's
    // location is still returned.
    if (store->lockSession(sid.text(), location) == 1) {
        setLong(env, self, lastAccessedTime_fid, lastAccessed);
        setLong(env, self, creationTime_fid, created);
    }
    return result;
}

JNIEXPORT jlong JNICALL Java_com_marquil_server_http_session_MMapSession__1getSession(
    JNIEnv* env, jobject, jlong manager, jbyteArray id) {
    VqNativeScope scope;
    sessmap::SessionId sid(env, id);
    if (manager == 0 || !sid.usable()) return -1;
    unsigned location = 0;
    if (managerOf(manager)->getSession(sid.text(), location) != 1) return -1;
    // Widening from unsigned keeps the value non-negative, so no location can be mistaken for the
    // -1 that reports failure.
    return jlong(location);
}

JNIEXPORT jbyteArray JNICALL Java_com_marquil_server_http_session_MMapSession__1loadSessionData(
    JNIEnv* env, jobject self, jlong manager, jbyteArray id, jint location) {
    VqNativeScope scope;
    sessmap::SessionId sid(env, id);
    if (manager == 0 || !sid.usable()) return nullptr;
    MemMapSessionManager* store = managerOf(manager);
    const unsigned at = unsigned(location);
    // Without the lock another request is working on the session: nothing is read or written,
    // and the lock that is not ours is left alone.
    if (store->lockSession(sid.text(), at) != 1) return nullptr;
    char* data = nullptr;
    unsigned length = 0;
    long lastAccessed = 0, maxInactive = 0, created = 0;
    int isValid = 1;
    // On a 0 answer the lock is released here and only the valid flag is passed to Java; the time
    // fields keep their old values. The flag starts as 1, so it reads true unless the store clears
    // it.
    if (store->getSessionDataAtLocation(kKey, data, length, at, lastAccessed, maxInactive, created,
                                        isValid) == 0) {
        store->unlockSession(sid.text(), at);
        if (isValid_fid != nullptr)
            env->SetBooleanField(self, isValid_fid, isValid ? JNI_TRUE : JNI_FALSE);
        return nullptr;
    }
    setLong(env, self, lastAccessedTime_fid, lastAccessed);
    setLong(env, self, maxInactiveInterval_fid, maxInactive);
    setLong(env, self, creationTime_fid, created);
    // An empty value returns null as a failure does, but the times have been set and the lock
    // stays held until the save.
    if (length == 0) return nullptr;
    jbyteArray bytes = env->NewByteArray(jsize(length));
    if (bytes == nullptr) {
        // The OutOfMemoryError goes to the Java side, which will not save: the lock goes now.
        store->unlockSession(sid.text(), at);
        return nullptr;
    }
    // The bytes are copied while the session is still locked, so the Java array no longer depends
    // on the store's memory.
    env->SetByteArrayRegion(bytes, 0, jsize(length), reinterpret_cast<const jbyte*>(data));
    return bytes;
}

// Takes no lock itself: it relies on the one left by create or load, and releases it after a
// refused size as well as after a store.
JNIEXPORT jboolean JNICALL Java_com_marquil_server_http_session_MMapSession__1saveSessionData(
    JNIEnv* env, jobject, jlong manager, jbyteArray id, jbyteArray data, jint location, jint,
    jint value) {
    VqNativeScope scope;
    sessmap::SessionId sid(env, id);
    if (manager == 0 || !sid.usable()) return JNI_FALSE;
    MemMapSessionManager* store = managerOf(manager);
    const unsigned at = unsigned(location);
    const jsize length = data != nullptr ? env->GetArrayLength(data) : 0;
    const unsigned blockSize = store->getBlockSize();
    jboolean result = JNI_FALSE;
    // Null data counts as length 0 and is refused with the same message as oversized data. A
    // length equal to the block size still fits: with 4096, 4096 bytes pass and 4097 do not.
    if (length == 0 || unsigned(length) > blockSize) {
        // The text serves as a format for two ints, so a replacement message must keep both %d in
        // this order: data length, then block size. It is freed here after logging.
        char* text = rb_getProp(
            "servlets.src.common.ERR_SESSION_DATA_SIZE_EXCEEDED",
            "Session data size (%d) is too big to fit into a block (maximum block size=%d); please "
            "configure your session manager's maxValueSize, and maxValuesPerSession attributes "
            "appropriately.");
        VqJavaUtil::log(VQ_LOG_FAILURE, text, int(length), int(blockSize));
        INTsystem_free(text);
    } else {
        char* buffer = nullptr;
        unsigned stored = unsigned(length);
        int answer = store->setSessionDataAtLocation(kKey, buffer, stored, at, unsigned(value));
        // The store hands back the address to fill and the Java bytes go straight into it, so this
        // copy must come before the unlock. On a 0 answer nothing is copied.
        if (answer != 0) env->GetByteArrayRegion(data, 0, length, reinterpret_cast<jbyte*>(buffer));
        result = jboolean(answer & 0xFF);
    }
    store->unlockSession(sid.text(), at);
    return result;
}

}  // extern "C"
