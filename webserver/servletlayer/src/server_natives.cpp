// The natives of the Java class VqServletServer: each finds the server behind its Java object (the
// long field _s_ptr) and calls one operation of VqServletServer. Servlet entities travel as JVM
// global references: made when an entity is marked, released when the server hands back the one
// it replaced.
#include <jni.h>

#include "native_support.h"
#include "vq_java_util.h"
#include "vq_servlet_server.h"
#include "vqapi.h"

using servletlayer::HostCopy;

namespace {

// Set once by registerJavaNatives. Until then it is null, serverOf finds no server, and each
// native gives its default result.
jfieldID g_serverField = nullptr;

// The entity value of a URI marked without an entity object.
void* const kNoEntity = reinterpret_cast<void*>(intptr_t(-1));

// Reads the long field of the Java object as a pointer. The field ID must be tested first, because
// JNI may not be handed a null one; callers need only test the result for null.
VqServletServer* serverOf(JNIEnv* env, jobject self) {
    if (g_serverField == nullptr) return nullptr;
    return static_cast<VqServletServer*>(VqJavaUtil::getArgs(env, self, g_serverField));
}

}  // namespace

// The pasted name follows the JNI naming rule (package, class and method joined by underscores),
// and extern "C" keeps the compiler from mangling it.
#define SERVER_NATIVE(type, name) \
    extern "C" JNIEXPORT type JNICALL Java_com_marquil_server_http_servlet_VqServletServer_##name

// Expands to declarations, so it stands once, first, in a native whose parameters are called env
// and self. The scope is declared before all other locals and is therefore destroyed last, after
// the converted texts. In a void native the fallback is left empty, which leaves a bare return.
#define SERVER_OR(fallback)                        \
    VqNativeScope scope;                           \
    VqServletServer* server = serverOf(env, self); \
    if (server == nullptr) return fallback

// The Java method and the server operation must share one name here. The text is not freed, unlike
// the one getRealPath gets.
#define SERVER_TEXT_0(name)                                    \
    SERVER_NATIVE(jstring, name)(JNIEnv * env, jobject self) { \
        SERVER_OR(nullptr);                                    \
        return VqJavaUtil::createString(env, server->name());  \
    }

SERVER_TEXT_0(getServerInfo)
SERVER_TEXT_0(getServerName)
SERVER_TEXT_0(getClassCacheDir)
SERVER_TEXT_0(getSessionDataDir)

SERVER_NATIVE(jstring, getMimeType)(JNIEnv* env, jobject self, jstring name) {
    SERVER_OR(nullptr);
    VqUtfChars text(env, name);
    // A failed conversion leaves a Java exception pending. Returning at once lets it surface in
    // the Java caller and keeps the server from working with a text that was never obtained.
    if (env->ExceptionCheck()) return nullptr;
    return VqJavaUtil::createString(env, server->getMimeType(text.get()));
}

SERVER_NATIVE(jstring, getDocRoot)(JNIEnv* env, jobject self, jstring a, jstring b) {
    SERVER_OR(nullptr);
    VqUtfChars ua(env, a);
    VqUtfChars ub(env, b);
    // One check after both conversions is enough, since a pending exception belongs to the thread
    // and not to one text.
    if (env->ExceptionCheck()) return nullptr;
    return VqJavaUtil::createString(env, server->getDocRoot(ua.get(), ub.get()));
}

SERVER_NATIVE(jstring, getRealPath)(JNIEnv* env, jobject self, jstring path) {
    SERVER_OR(nullptr);
    VqUtfChars text(env, path);
    if (env->ExceptionCheck()) return nullptr;
    // The server hands this text over for good: the String is made from it first, then it is freed
    // with the allocator it came from.
    char* real = server->getRealPath(text.get());
    jstring result = VqJavaUtil::createString(env, real);
    if (real != nullptr) INTsystem_free(real);
    return result;
}

// The registry's keys: the URI as the JVM gave it, the other two as copies the server may change.
struct RegistryKeys {
    RegistryKeys(JNIEnv* env, jstring a, jstring b, jstring c)
        : uri(env, a),
          host(env, b),
          address(env, c),
          hostCopy(host.get()),
          addressCopy(address.get()) {}
    // To be asked before any key is used. A null host or address is not a failure: its copy is
    // null as well, and null goes on to the server.
    bool failed(JNIEnv* env) const {
        return env->ExceptionCheck() || hostCopy.failed(host.get()) ||
               addressCopy.failed(address.get());
    }
    // Members are initialised in the order of their declaration, so the three converted texts must
    // stay declared before the copies that are made from them.
    VqUtfChars uri, host, address;
    HostCopy hostCopy, addressCopy;
};

SERVER_NATIVE(jint, findServletURI)(JNIEnv* env, jobject self, jstring a, jstring b, jstring c) {
    SERVER_OR(0);
    RegistryKeys keys(env, a, b, c);
    if (keys.failed(env)) return 0;
    // The null last argument says that only the integer answer is wanted, not the servlet record.
    // A result of 0 also stands for a missing server or failed keys.
    return server->findServletURI(keys.uri.get(), keys.hostCopy.get(), keys.addressCopy.get(),
                                  nullptr);
}

SERVER_NATIVE(jobject, findServletObj)(JNIEnv* env, jobject self, jstring a, jstring b, jstring c) {
    SERVER_OR(nullptr);
    RegistryKeys keys(env, a, b, c);
    if (keys.failed(env)) return nullptr;
    // Starts as null so that a lookup that sets nothing reads as not found; the integer answer is
    // not looked at.
    VqServlet* servlet = nullptr;
    server->findServletURI(keys.uri.get(), keys.hostCopy.get(), keys.addressCopy.get(), &servlet);
    // VqServlet stores null for an entity given as -1, so a URI marked without an entity object
    // gives null here, just like an unknown URI.
    if (servlet == nullptr || servlet->getEntityObject() == nullptr) return nullptr;
    // Java gets a local reference of its own, which stays valid for the caller even if the global
    // one is released later by another marking.
    return env->NewLocalRef(static_cast<jobject>(servlet->getEntityObject()));
}

SERVER_NATIVE(void, markServletURI)
(JNIEnv* env, jobject self, jstring a, jstring b, jstring c, jboolean add, jobject entity,
 jstring d, jstring e) {
    SERVER_OR();
    RegistryKeys keys(env, a, b, c);
    VqUtfChars path(env, d);
    VqUtfChars baseDir(env, e);
    // This check covers path and baseDir too, because it looks for any pending exception and comes
    // after all five conversions.
    if (keys.failed(env)) return;
    // A reference is made only for an entity that is passed on: one made for a removal would
    // never be released.
    void* value = nullptr;
    if (add) {
        value = entity != nullptr ? env->NewGlobalRef(entity) : kNoEntity;
        // Null would tell the server to remove the entry, so a failed NewGlobalRef must end the
        // call here and not be passed on.
        if (value == nullptr) return;
    }
    void* replaced =
        server->markServletURI(keys.uri.get(), keys.hostCopy.get(), keys.addressCopy.get(), value,
                               path.get(), baseDir.get());
    // If a URI was marked with entity A and is now marked with B, the server hands back A's
    // reference and it is deleted here. kNoEntity is only a marker and no reference, so it must
    // not reach DeleteGlobalRef.
    if (replaced != nullptr && replaced != kNoEntity)
        env->DeleteGlobalRef(static_cast<jobject>(replaced));
}

SERVER_NATIVE(jint, markRegexpURI)(JNIEnv* env, jobject self, jstring pattern) {
    SERVER_OR(0);
    VqUtfChars text(env, pattern);
    if (env->ExceptionCheck()) return 0;
    // The reference keeps the pattern's String alive beyond this call, for as long as the server
    // holds it. A null pattern gets none and is still passed on.
    jobject reference = pattern != nullptr ? env->NewGlobalRef(pattern) : nullptr;
    if (pattern != nullptr && reference == nullptr) return 0;
    const int answer = server->markRegexpURI(text.get(), reference);
    // Only the answer 1 means that the server took the reference over. With any other answer it
    // still belongs to this native and would leak if it were not deleted.
    if (answer != 1 && reference != nullptr) env->DeleteGlobalRef(reference);
    return answer;
}

#define ENTRY(name, signature) \
    servletlayer::nativeEntry( \
        #name, signature,      \
        reinterpret_cast<void*>(&Java_com_marquil_server_http_servlet_VqServletServer_##name))

// The field ID is fetched before the natives are registered, since each of them depends on it.
// Returns -1 with the JVM's exception pending if the field is missing, otherwise the result of
// RegisterNatives, which is 0 on success and negative on failure.
int VqServletServer::registerJavaNatives(JNIEnv* env, jclass cls) {
    g_serverField = env->GetFieldID(cls, "_s_ptr", "J");
    if (g_serverField == nullptr) return -1;
    // Name and signature must match the native declaration in the Java class exactly, or
    // RegisterNatives fails. The table may be local because it is read only during that call.
    const JNINativeMethod methods[] = {
        ENTRY(getServerInfo, "()Ljava/lang/String;"),
        ENTRY(getServerName, "()Ljava/lang/String;"),
        ENTRY(getMimeType, "(Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(getClassCacheDir, "()Ljava/lang/String;"),
        ENTRY(getSessionDataDir, "()Ljava/lang/String;"),
        ENTRY(findServletURI, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"),
        ENTRY(findServletObj,
              "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Object;"),
        ENTRY(markServletURI,
              "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZLjava/lang/"
              "Object;Ljava/lang/String;Ljava/lang/String;)V"),
        ENTRY(markRegexpURI, "(Ljava/lang/String;)I"),
        ENTRY(getDocRoot, "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"),
        ENTRY(getRealPath, "(Ljava/lang/String;)Ljava/lang/String;"),
    };
    // A new native needs its line in the table and a new count here; a forgotten line stops the
    // build.
    static_assert(sizeof(methods) / sizeof(methods[0]) == 11, "every server native");
    return env->RegisterNatives(cls, methods, jint(sizeof(methods) / sizeof(methods[0])));
}
