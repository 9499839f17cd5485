// The natives of the Java class CWebAppSupport: the Java side configures a virtual server's web
// applications through the CVSWebAppSupport whose address it passes as a long, and asks a few
// questions of the virtual server.
#include <jni.h>

#include <cstdint>

#include "c_vs_web_app_support.h"
#include "native_support.h"
#include "vq_java_util.h"
#include "vqapi.h"

using servletlayer::HostCopy;

namespace {

// The support object of the long argument; the whole value 0 stands for none.
CVSWebAppSupport* supportOf(jlong address) {
    // Only 0 is recognised as no object. Any other value is used as a pointer as it stands, so the
    // Java side must pass the address of an object that still exists.
    return reinterpret_cast<CVSWebAppSupport*>(static_cast<intptr_t>(address));
}

// A heap text handed back as a String and freed.
jstring takeString(JNIEnv* env, char* text) {
    // The String is made before the text is freed, since it is made from its characters. Use this
    // only for texts that are handed over, not for one the support object keeps.
    jstring result = VqJavaUtil::createString(env, text);
    if (text != nullptr) INTsystem_free(text);
    return result;
}

}  // namespace

// These natives are static in Java, so they receive the class and not an object, and the support
// object comes as their first Java argument.
#define WEBAPP_NATIVE(type, name) \
    extern "C" JNIEXPORT type JNICALL Java_com_marquil_server_http_servlet_CWebAppSupport_##name

// Needs a parameter called address and must come first in the native: it declares the scope, which
// then outlives all converted texts, and the support pointer used below it.
#define SUPPORT_OR(fallback)                        \
    VqNativeScope scope;                            \
    CVSWebAppSupport* support = supportOf(address); \
    if (support == nullptr) return fallback

WEBAPP_NATIVE(jboolean, addErrorPage)
(JNIEnv* env, jclass, jlong address, jstring context, jint status, jstring page) {
    SUPPORT_OR(JNI_FALSE);
    VqUtfChars c(env, context);
    VqUtfChars p(env, page);
    if (env->ExceptionCheck()) return JNI_FALSE;
    // The result true says only that the arguments were converted and the call was made. Nothing
    // that AddErrorPage may have found wrong is reported to Java.
    support->AddErrorPage(c.get(), status, p.get());
    return JNI_TRUE;
}

WEBAPP_NATIVE(jboolean, addIndexFileList)
(JNIEnv* env, jclass, jlong address, jstring context, jstring list) {
    SUPPORT_OR(JNI_FALSE);
    VqUtfChars c(env, context);
    VqUtfChars l(env, list);
    if (env->ExceptionCheck()) return JNI_FALSE;
    // The list goes on as one text, unsplit. As in addErrorPage, true means that the call was
    // made.
    support->AddIndexFileList(c.get(), l.get());
    return JNI_TRUE;
}

WEBAPP_NATIVE(jboolean, addMimeMap)
(JNIEnv* env, jclass, jlong address, jstring context, jstring extension, jstring type) {
    SUPPORT_OR(JNI_FALSE);
    VqUtfChars c(env, context);
    VqUtfChars e(env, extension);
    VqUtfChars t(env, type);
    // A single check serves all three texts: if one of them could not be converted, no mapping is
    // added.
    if (env->ExceptionCheck()) return JNI_FALSE;
    support->AddMimeMap(c.get(), e.get(), t.get());
    return JNI_TRUE;
}

WEBAPP_NATIVE(jboolean, addServletMap)
(JNIEnv* env, jclass, jlong address, jstring context, jstring pattern, jstring servlet) {
    SUPPORT_OR(JNI_FALSE);
    VqUtfChars c(env, context);
    VqUtfChars p(env, pattern);
    VqUtfChars s(env, servlet);
    if (env->ExceptionCheck()) return JNI_FALSE;
    // The web application may cut the pattern in place: it gets a copy, not the JVM's text.
    HostCopy patternCopy(p.get());
    // Returns false without a Java exception when memory runs out. A null pattern is no failure
    // and is passed on as null.
    if (patternCopy.failed(p.get())) return JNI_FALSE;
    support->AddServletPathMap(c.get(), patternCopy.get(), s.get());
    return JNI_TRUE;
}

WEBAPP_NATIVE(jboolean, addWebAppObject)
(JNIEnv* env, jclass, jlong address, jstring context, jstring directory, jobject webApp) {
    SUPPORT_OR(JNI_FALSE);
    VqUtfChars c(env, context);
    VqUtfChars d(env, directory);
    if (env->ExceptionCheck()) return JNI_FALSE;
    // Stays null if Java gave no object; the web application is then added without a reference.
    void* reference = nullptr;
    if (webApp != nullptr) {
        reference = env->NewGlobalRef(webApp);
        // Without this return, a reference that could not be made would look like a web
        // application without an object.
        if (reference == nullptr) return JNI_FALSE;
    }
    // A rejected web application releases the reference itself.
    return support->AddWebAppObject(c.get(), d.get(), reference) != nullptr ? JNI_TRUE : JNI_FALSE;
}

WEBAPP_NATIVE(jint, applyConfig)(JNIEnv*, jclass, jlong address) {
    SUPPORT_OR(0);
    // The answer goes to Java unchanged, so a 0 from ApplyConfig cannot be told from a missing
    // support object.
    return support->ApplyConfig();
}

WEBAPP_NATIVE(jstring, getDocRoot)(JNIEnv* env, jclass, jlong address) {
    SUPPORT_OR(nullptr);
    // GetDocRoot gives a heap text that the caller must free, which takeString does.
    return takeString(env, support->GetDocRoot());
}

WEBAPP_NATIVE(jstring, getVSId)(JNIEnv* env, jclass, jlong address) {
    SUPPORT_OR(nullptr);
    // This text is not handed over, so it goes through createString and is not freed, unlike the
    // other texts the support object gives here.
    return VqJavaUtil::createString(env, support->GetVSId());
}

WEBAPP_NATIVE(jstring, translateUri)(JNIEnv* env, jclass, jlong address, jstring uri) {
    SUPPORT_OR(nullptr);
    VqUtfChars u(env, uri);
    if (env->ExceptionCheck()) return nullptr;
    return takeString(env, support->TranslateUri(u.get()));
}

WEBAPP_NATIVE(jstring, getMimeType)(JNIEnv* env, jclass, jlong address, jstring uri) {
    SUPPORT_OR(nullptr);
    VqUtfChars u(env, uri);
    if (env->ExceptionCheck()) return nullptr;
    // The result is freed here, while the native of the same name in the server class leaves its
    // text alone: the two operations have different ownership rules.
    return takeString(env, support->GetMimeType(u.get()));
}

WEBAPP_NATIVE(jobject, getJWebAppObject)(JNIEnv* env, jclass, jlong address, jstring uri) {
    SUPPORT_OR(nullptr);
    VqUtfChars u(env, uri);
    if (env->ExceptionCheck()) return nullptr;
    // The lookup cuts the URI in place: it works on a copy.
    HostCopy copy(u.get());
    // Ends with null if the copy could not be made, so that the lookup is not given null in place
    // of a real URI.
    if (copy.failed(u.get())) return nullptr;
    void* object = support->GetJWebAppObject(copy.get());
    // The support object keeps its own reference. Java receives a fresh local one, which the JVM
    // releases after the native has returned to its caller.
    return object != nullptr ? env->NewLocalRef(static_cast<jobject>(object)) : nullptr;
}

WEBAPP_NATIVE(jboolean, isDefaultVS)(JNIEnv*, jclass, jlong address) {
    SUPPORT_OR(JNI_FALSE);
    return support->IsDefaultVS() != 0 ? JNI_TRUE : JNI_FALSE;
}

WEBAPP_NATIVE(jboolean, removeWebAppObject)(JNIEnv* env, jclass, jlong address, jstring context) {
    SUPPORT_OR(JNI_FALSE);
    VqUtfChars c(env, context);
    if (env->ExceptionCheck()) return JNI_FALSE;
    support->RemoveWebAppObject(c.get());
    // True even if no web application was registered under the context, because no outcome is
    // taken from the removal.
    return JNI_TRUE;
}

WEBAPP_NATIVE(jboolean, isUserDBValid)(JNIEnv* env, jclass, jlong address, jstring name) {
    SUPPORT_OR(JNI_FALSE);
    VqUtfChars n(env, name);
    // A null name is answered with false here and does not reach the support object.
    if (env->ExceptionCheck() || n.get() == nullptr) return JNI_FALSE;
    // Only 1 counts as valid; any other answer, a negative one included, gives false.
    return support->isUserDBValid(n.get()) == 1 ? JNI_TRUE : JNI_FALSE;
}

WEBAPP_NATIVE(jint, configWebAppAuthentication)
(JNIEnv* env, jclass, jlong address, jstring context, jstring method, jstring second,
 jstring third) {
    SUPPORT_OR(0);
    VqUtfChars c(env, context);
    VqUtfChars m(env, method);
    VqUtfChars s(env, second);
    VqUtfChars t(env, third);
    if (env->ExceptionCheck()) return 0;
    // No result is taken from this call. The 1 returned below means that the settings were passed
    // on, and 0 that the support object or a text was missing.
    support->SetupAuthentication(c.get(), m.get(), s.get(), t.get());
    return 1;
}

WEBAPP_NATIVE(jint, configWebAppAcl)
(JNIEnv* env, jclass, jlong address, jstring context, jstring a, jstring b, jstring c, jstring d,
 jstring e, jstring f) {
    SUPPORT_OR(0);
    // Called ctx because c is already the name of a Java parameter in this native.
    VqUtfChars ctx(env, context);
    VqUtfChars ua(env, a);
    VqUtfChars ub(env, b);
    VqUtfChars uc(env, c);
    VqUtfChars ud(env, d);
    VqUtfChars ue(env, e);
    VqUtfChars uf(env, f);
    if (env->ExceptionCheck()) return 0;
    // The seven texts keep the order of the Java parameters. All are Strings, so neither the
    // compiler nor the JVM would notice two that were swapped.
    support->AddAcl(ctx.get(), ua.get(), ub.get(), uc.get(), ud.get(), ue.get(), uf.get());
    return 1;
}

WEBAPP_NATIVE(jboolean, Authenticate)
(JNIEnv* env, jclass, jlong address, jstring a, jstring b, jstring c) {
    SUPPORT_OR(JNI_FALSE);
    VqUtfChars ua(env, a);
    VqUtfChars ub(env, b);
    VqUtfChars uc(env, c);
    if (env->ExceptionCheck()) return JNI_FALSE;
    // Every code other than VQ_ACL_PASSWORD_OK, errors included, gives false, so only a confirmed
    // password lets the user in.
    return support->Authenticate(ua.get(), ub.get(), uc.get()) == VQ_ACL_PASSWORD_OK ? JNI_TRUE
                                                                                     : JNI_FALSE;
}

#define ENTRY(name, signature) \
    servletlayer::nativeEntry( \
        #name, signature,      \
        reinterpret_cast<void*>(&Java_com_marquil_server_http_servlet_CWebAppSupport_##name))

// No field ID is needed, unlike in the session and server classes, since each call brings the
// address itself. Returns the result of RegisterNatives: 0 on success, negative on failure.
extern "C" int registerWebAppJavaNatives(JNIEnv* env, jclass cls) {
    // Every signature starts with J, the long address, which has to stay the first Java parameter.
    // For addErrorPage, (JLjava/lang/String;ILjava/lang/String;)Z reads as long, String, int and
    // String with a boolean result.
    const JNINativeMethod methods[] = {
        ENTRY(addErrorPage, "(JLjava/lang/String;ILjava/lang/String;)Z"),
        ENTRY(addIndexFileList, "(JLjava/lang/String;Ljava/lang/String;)Z"),
        ENTRY(addMimeMap, "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"),
        ENTRY(addServletMap, "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"),
        ENTRY(addWebAppObject, "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/Object;)Z"),
        ENTRY(applyConfig, "(J)I"),
        ENTRY(getDocRoot, "(J)Ljava/lang/String;"),
        ENTRY(getVSId, "(J)Ljava/lang/String;"),
        ENTRY(translateUri, "(JLjava/lang/String;)Ljava/lang/String;"),
        ENTRY(getMimeType, "(JLjava/lang/String;)Ljava/lang/String;"),
        ENTRY(getJWebAppObject, "(JLjava/lang/String;)Ljava/lang/Object;"),
        ENTRY(isDefaultVS, "(J)Z"),
        ENTRY(removeWebAppObject, "(JLjava/lang/String;)Z"),
        ENTRY(isUserDBValid, "(JLjava/lang/String;)Z"),
        ENTRY(configWebAppAuthentication,
              "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"),
        ENTRY(configWebAppAcl,
              "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/"
              "lang/String;Ljava/lang/String;Ljava/lang/String;)I"),
        ENTRY(Authenticate, "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"),
    };
    // Must be changed together with the table, so that a native left out by mistake is noticed
    // while building and not at its first call from Java.
    static_assert(sizeof(methods) / sizeof(methods[0]) == 17, "every web-application native");
    return env->RegisterNatives(cls, methods, jint(sizeof(methods) / sizeof(methods[0])));
}
