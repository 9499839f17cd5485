// The Java side of the servlet session: binding the engine's classes at start-up, handing a
// request to the Java runner, and the runner's calls for a virtual server's web applications.
#include "servlet_java.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "jvm_control.h"
#include "vq_java_util.h"
#include "vq_servlet_server_impl.h"
#include "vq_servlet_session_impl.h"
#include "web_app_vs_entry.h"

// Binds the Java side of the engine at start-up and then carries calls from native code into it.
// VqServletSessionImpl::init fills g_java with the JVM, global class references, method ids and,
// last, the runner object; on the way VqServletServerImpl::init builds the server object that the
// runner's constructor takes. After that, service sends requests through callRunner, and callVS
// sends the start, change check and close of a virtual server's web applications; both answer -1
// while there is no runner object. Native objects cross to Java as addresses held in a long.
ServletJava g_java;

namespace {

constexpr const char kSessionClass[] = "com/marquil/server/http/servlet/VqServletSession";
constexpr const char kRunnerClass[] = "com/marquil/server/http/servlet/VqServletRunner";
constexpr const char kServerClass[] = "com/marquil/server/http/servlet/VqServletServer";
constexpr const char kWebAppSupportClass[] = "com/marquil/server/http/servlet/CWebAppSupport";

// The step through intptr_t widens a 32-bit pointer or carries a 64-bit one whole. The number
// keeps nothing alive: the object must outlive Java's use of it.
jlong addressOf(const void* p) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(p));
}

// The plug-in's request lock, held until the scope ends and marked on the original request
// meanwhile, so that the requests it nests do not take it again.
class RequestLockHold {
  public:
    // The mark is set after the lock is granted, and the destructor clears it before the release,
    // so it stands only while the lock is held. Lock and attributes are kept by reference and must
    // outlive the hold.
    RequestLockHold(ReadWriteLock& lock, unsigned& attributes, bool exclusive)
        : lock_(lock), attributes_(attributes) {
        if (exclusive)
            lock_.acquireWrite();
        else
            lock_.acquireRead();
        attributes_ |= VQ_RQ_ATTR_REQLOCK;
    }
    ~RequestLockHold() {
        attributes_ &= ~VQ_RQ_ATTR_REQLOCK;
        lock_.release();
    }
    // A copy would release the lock a second time.
    RequestLockHold(const RequestLockHold&) = delete;
    RequestLockHold& operator=(const RequestLockHold&) = delete;

  private:
    ReadWriteLock& lock_;
    unsigned& attributes_;
};

void logObjectsCreate() {
    logCatalogue(VQ_LOG_FAILURE, "ERR_OBJECTS_CREATE",
                 "Internal error: Unable to create one or more Java objects (possibly running out "
                 "of heap)");
}

}  // namespace

// The catalogue text itself serves as the format, so its conversions must agree in order and type
// with those of defaultText, for which the callers choose their arguments. The suffix
// "ERR_JVM_LOAD", for example, looks up "servlets.src.vqapi.ERR_JVM_LOAD".
void logCatalogue(int degree, const char* suffix, const char* defaultText, ...) {
    const std::string key = std::string("servlets.src.vqapi.") + suffix;
    char* text = rb_getProp(key.c_str(), defaultText);
    va_list args;
    va_start(args, defaultText);
    INTereport_v(degree, text != nullptr ? text : defaultText, args);
    va_end(args);
    // The looked-up text is this function's to free, and may go only after the report has read it.
    if (text != nullptr) INTsystem_free(text);
}

// Returns 1 once g_java.serverObject is set and 0 at the first failure, leaving in g_java what was
// bound until then. The native methods are registered before the object is created, so that they
// are already bound when its constructor runs.
int VqServletServerImpl::init(JNIEnv* env) {
    g_java.serverClass = VqJavaUtil::findClassGlobal(env, kServerClass);
    g_java.webAppSupportClass = VqJavaUtil::findClassGlobal(env, kWebAppSupportClass);
    if (g_java.serverClass == nullptr) {
        logCatalogue(VQ_LOG_FAILURE, "ERR_CLASS_LOOKUP",
                     "Internal error: Unable to locate class: %s", kServerClass);
        return 0;
    }
    g_java.serverInit = env->GetMethodID(g_java.serverClass, "<init>", "(J)V");
    // A failed GetMethodID leaves a Java exception pending, and most JNI calls may not be made
    // until it is cleared.
    if (g_java.serverInit == nullptr) {
        env->ExceptionClear();
        logCatalogue(VQ_LOG_FAILURE, "ERR_METHODS_LOOKUP",
                     "Internal error: Unable to find required methods in Java classes");
        return 0;
    }
    // The order of the operands matters: the support class, looked up above without a check, is
    // tested for null here before its natives are registered on it.
    if (VqServletServer::registerJavaNatives(env, g_java.serverClass) < 0 ||
        g_java.webAppSupportClass == nullptr ||
        registerWebAppJavaNatives(env, g_java.webAppSupportClass) < 0) {
        env->ExceptionClear();
        logCatalogue(VQ_LOG_FAILURE, "ERR_REGISTER_METHODS",
                     "Internal error: Failure registering native methods for the JVM");
        return 0;
    }
    jobject server = env->NewObject(g_java.serverClass, g_java.serverInit, addressOf(&_inst));
    if (server == nullptr) {
        logCatalogue(VQ_LOG_FAILURE, "ERR_OBJECT_CREATE",
                     "Internal error: Unable to create Java object: %s", kServerClass);
        VqJavaUtil::reportException(env);
        return 0;
    }
    // NewObject returns a local reference, which is bound to this thread and its frame; the global
    // one lets the object outlast this call.
    g_java.serverObject = env->NewGlobalRef(server);
    env->DeleteLocalRef(server);
    return 1;
}

// Has to succeed before service or callVS can reach Java. The steps build on one another: JVM,
// utility classes, engine classes, method ids, native methods, server object, runner object.
// status_ stays 0 until the last of them is done, and a failing step returns 0 at once.
int VqServletSessionImpl::init() {
    status_ = 0;
    // Created once and kept, so that a repeated init does not replace a lock that a request may be
    // holding.
    if (g_java.requestLock == nullptr) g_java.requestLock = new ReadWriteLock();
    if (VqJavaUtil::init() != 0) {
        logCatalogue(VQ_LOG_FAILURE, "ERR_UTILITY_CLASSES",
                     "Internal error: Unable to initialize utility classes");
        return 0;
    }
    g_java.jvm = JVMControl::acquire();
    if (g_java.jvm == nullptr) {
        logCatalogue(VQ_LOG_FAILURE, "ERR_JVM_LOAD", "Failure to load JVM (check your JRE)");
        return 0;
    }
    JvmCall call(1, 0);
    JNIEnv* env = call.env();
    if (env == nullptr) return 0;
    if (VqJavaUtil::java_init(env) != 0) {
        logCatalogue(VQ_LOG_FAILURE, "ERR_UTILITY_CLASSES",
                     "Internal error: Unable to initialize utility classes");
        return 0;
    }
    g_java.sessionClass = VqJavaUtil::findClassGlobal(env, kSessionClass);
    g_java.runnerClass = VqJavaUtil::findClassGlobal(env, kRunnerClass);
    // Pairing each class with its name lets the log say which one is missing. The first miss ends
    // the start-up.
    for (auto found : {std::make_pair(g_java.sessionClass, kSessionClass),
                       std::make_pair(g_java.runnerClass, kRunnerClass)}) {
        if (found.first != nullptr) continue;
        logCatalogue(VQ_LOG_FAILURE, "ERR_CLASS_LOOKUP",
                     "Internal error: Unable to locate class: %s", found.second);
        return 0;
    }
    // Clears the exception of a failed lookup so that the next lookup may run. The null ids are
    // not reported here but caught together by the loop further down.
    auto method = [env](jclass cls, const char* name, const char* signature) {
        jmethodID id = env->GetMethodID(cls, name, signature);
        if (id == nullptr) env->ExceptionClear();
        return id;
    };
    jclass runner = g_java.runnerClass;
    g_java.runnerInit =
        method(runner, "<init>", "(Lcom/marquil/server/http/servlet/VqServletServer;)V");
    // JNI passes these arguments untyped, so the compiler cannot catch a mismatch between a
    // signature and its call. The types here must agree with callVS: entry address (J), file name
    // (String), support address (J), with an int returned. The same holds for service and
    // serviceWebApp in callRunner.
    g_java.runnerVSInit = method(runner, "VSInit", "(JLjava/lang/String;J)I");
    g_java.runnerVSIsModified = method(runner, "VSIsModified", "(J)I");
    g_java.runnerVSClose = method(runner, "VSClose", "(J)I");
    g_java.service = method(runner, "Service",
                            "(Ljava/lang/String;Ljava/lang/String;Lcom/marquil/server/http/servlet/"
                            "VqServletSession;Lcom/marquil/server/http/servlet/VqServletEntity;"
                            "Ljava/lang/String;)I");
    g_java.serviceWebApp = method(runner, "ServiceWebApp",
                                  "(Ljava/lang/String;Ljava/lang/String;Lcom/marquil/server/http/"
                                  "servlet/VqServletSession;Lcom/marquil/server/http/servlet/"
                                  "WebApplication;I)I");
    g_java.shutdown = method(runner, "shutdown", "()V");
    // Optional setting. strtol gives 0 both for "0" and for text without a leading number, so
    // either is logged and the Java field keeps its own value; "20" stores 20. If the runner class
    // has no such field, the setting is passed over and start-up goes on.
    if (const char* depth = INTpblock_findval("requestDispatcherNestDepth", pb_)) {
        jfieldID field = env->GetStaticFieldID(runner, "maxRequestDispatcherRecursionDepth", "I");
        const long value = std::strtol(depth, nullptr, 10);
        if (field == nullptr) {
            env->ExceptionClear();
        } else if (value == 0) {
            logCatalogue(VQ_LOG_FAILURE, "ERR_MAX_NEST_DEPTH",
                         "The requestDispatcherNestDepth peroperty is wrongly specified in "
                         "pellam.conf .");
        } else {
            env->SetStaticIntField(runner, field, static_cast<jint>(value));
        }
    }
    jclass session = g_java.sessionClass;
    g_java.sessionInit = method(session, "<init>", "(J)V");
    g_java.sessionGetPrivate = method(session, "getPrivate", "()J");
    g_java.sessionSetPrivate = method(session, "setPrivate", "(J)V");
    // One missing id fails the start-up, since calling through a null method id is undefined in
    // JNI.
    for (jmethodID id :
         {g_java.runnerInit, g_java.runnerVSInit, g_java.runnerVSIsModified, g_java.runnerVSClose,
          g_java.service, g_java.serviceWebApp, g_java.shutdown, g_java.sessionInit,
          g_java.sessionGetPrivate, g_java.sessionSetPrivate}) {
        if (id != nullptr) continue;
        logCatalogue(VQ_LOG_FAILURE, "ERR_METHODS_LOOKUP",
                     "Internal error: Unable to find required methods in Java classes");
        return 0;
    }
    if (VqServletSession::registerJavaNatives(env, session) < 0) {
        env->ExceptionClear();
        logCatalogue(VQ_LOG_FAILURE, "ERR_REGISTER_METHODS",
                     "Internal error: Failure registering native methods for the JVM");
        return 0;
    }
    // Must come before the runner is created, because it sets the g_java.serverObject handed to
    // the runner's constructor. Its failures are already logged when it returns 0.
    if (VqServletServerImpl::_inst.init(env) == 0) return 0;
    jobject object = env->NewObject(runner, g_java.runnerInit, g_java.serverObject);
    if (object == nullptr) {
        logCatalogue(VQ_LOG_FAILURE, "ERR_OBJECT_CREATE",
                     "Internal error: Unable to create Java object: %s", kRunnerClass);
        VqJavaUtil::reportException(env);
        return 0;
    }
    // Set last, as a runnerObject that is not null is what shutdown, service and callVS take as
    // leave to call Java.
    g_java.runnerObject = env->NewGlobalRef(object);
    env->DeleteLocalRef(object);
    status_ = 1;
    return 1;
}

// Does nothing if start-up never got as far as the runner object. The references in g_java are
// left as they are.
void VqServletSessionImpl::shutdown() {
    JvmCall call(1, 0);
    JNIEnv* env = call.env();
    if (env == nullptr || g_java.runnerObject == nullptr) return;
    env->CallVoidMethod(g_java.runnerObject, g_java.shutdown);
    VqJavaUtil::reportException(env);
}

// status_ is -1 until the runner has answered, so an early return reads as a failure. An exception
// thrown by the runner becomes status 500 on the original request and the result -1; otherwise the
// runner's own int is both stored and returned.
int VqServletSessionImpl::service() {
    status_ = -1;
    JvmCall call(1, JVMControl::isStickyAttach());
    JNIEnv* env = call.env();
    if (env == nullptr || g_java.runnerObject == nullptr) return -1;
    jthrowable pending = nullptr;
    jint result = callRunner(env, pending);
    // Thrown again only now, with the request lock released and the call's references freed.
    if (pending != nullptr) {
        // Made pending again because reportException works on the pending exception. The local
        // reference can then go, as the JVM holds the exception itself.
        env->Throw(pending);
        env->DeleteLocalRef(pending);
        VqJavaUtil::reportException(env);
        INThttp_status(sn_, origRq_, 500, nullptr);
        result = -1;
    }
    status_ = result;
    return result;
}

// Runs one request through the runner. If the runner threw, pending comes back set, the caller
// owns that local reference, and the returned int means nothing. The lock and the string
// references belong to this scope, so each return path gives them up.
jint VqServletSessionImpl::callRunner(JNIEnv* env, jthrowable& pending) {
    VqLocalRef<jstring> uri(env, VqJavaUtil::createString(env, getRequestURI()));
    VqLocalRef<jstring> script(env, VqJavaUtil::createString(env, getScriptName()));
    // A null string is a failure only if there was text to convert; a request without a script
    // name passes null on to Java.
    if (env->ExceptionCheck() || (uri.get() == nullptr && getRequestURI() != nullptr) ||
        (script.get() == nullptr && getScriptName() != nullptr)) {
        logObjectsCreate();
        VqJavaUtil::reportException(env);
        return -1;
    }
    // Requests with no servlet and no web application behind them run alone; a nested request
    // runs under the lock its original request holds.
    std::optional<RequestLockHold> lock;
    // An outer request finds the mark clear and takes the lock, for writing if it has no entity
    // and for reading otherwise. A request nested in it shares origRq_, sees the mark and goes on
    // without locking; otherwise it could wait for a lock its own caller holds.
    if (JVMControl::isSerializeFirstRequest() && (origRq_->attributes & VQ_RQ_ATTR_REQLOCK) == 0)
        lock.emplace(*g_java.requestLock, origRq_->attributes, rq_->entity == nullptr);
    auto* javaSession = static_cast<jobject>(origRq_->javaSession);
    bool created = false;
    jlong saved = 0;
    // One Java session serves the original request and those nested in it. The outermost call
    // creates it; the others borrow it and point it at their own native session.
    if (javaSession == nullptr) {
        // A global reference: nested requests reach it from the frames of later natives.
        VqLocalRef<jobject> local(
            env, env->NewObject(g_java.sessionClass, g_java.sessionInit, addressOf(this)));
        javaSession = local.get() != nullptr ? env->NewGlobalRef(local.get()) : nullptr;
        if (javaSession == nullptr) {
            logCatalogue(VQ_LOG_FAILURE, "ERR_OBJECT_CREATE",
                         "Internal error: Unable to create Java object: %s", kSessionClass);
            VqJavaUtil::reportException(env);
            return -1;
        }
        // Stored before the runner is called, so that a request nested in that call finds it and
        // takes the other branch.
        origRq_->javaSession = javaSession;
        created = true;
    } else {
        // The old address is kept for the end of the call. If A's request nests B's, the Java
        // session holds A, then B while B runs, then A again, so that A's remaining native calls
        // act on A.
        saved = env->CallLongMethod(javaSession, g_java.sessionGetPrivate);
        // setPrivate is skipped if getPrivate threw, as no Java method may be called with an
        // exception pending. The one report below covers both calls.
        if (!env->ExceptionCheck())
            env->CallVoidMethod(javaSession, g_java.sessionSetPrivate, addressOf(this));
        if (VqJavaUtil::reportException(env) == 1) return -1;
    }
    jint result;
    // The kind of request decides what entity points to: a CWebApp here, a Java object in the
    // other branch. The casts are unchecked, so the test must come first.
    if (isWebAppRequest(rq_)) {
        auto* app = rq_->entity != nullptr
                        ? static_cast<jobject>(static_cast<CWebApp*>(rq_->entity)->GetJWebAppObj())
                        : nullptr;
        result =
            env->CallIntMethod(g_java.runnerObject, g_java.serviceWebApp, uri.get(), script.get(),
                               javaSession, app, static_cast<jint>(origRq_->status));
    } else {
        // A pattern registered without an entity carries its own text, which is no Java object.
        jstring pattern = nullptr;
        if (rq_->patternEntity != nullptr &&
            !VqServletServerImpl::_inst.isPatternText(rq_->patternEntity))
            pattern = static_cast<jstring>(rq_->patternEntity);
        result = env->CallIntMethod(g_java.runnerObject, g_java.service, uri.get(), script.get(),
                                    javaSession, static_cast<jobject>(rq_->entity), pattern);
    }
    // No JNI call may run with an exception pending: take it aside until the clean-up is done.
    pending = env->ExceptionOccurred();
    // The local reference from ExceptionOccurred stays valid after the clear, which is what lets
    // service throw the exception again.
    if (pending != nullptr) env->ExceptionClear();
    // Only the call that created the Java session frees it and empties the field; a nested call
    // puts back the address it found, since the outer one still needs the session.
    if (created) {
        env->DeleteGlobalRef(javaSession);
        origRq_->javaSession = nullptr;
    } else {
        env->CallVoidMethod(javaSession, g_java.sessionSetPrivate, saved);
        VqJavaUtil::reportException(env);
    }
    return result;
}

// The value of which picks the runner method: 0 is VSInit, 1 is VSIsModified, and any other value
// is VSClose. The answer is the runner's int, or -1 without an environment, a runner object or the
// file string, or after a Java exception.
int VqServletSessionImpl::callVS(int which, const char* id, WebAppVSEntry* entry) {
    (void)id;
    status_ = -1;
    JvmCall call(1, JVMControl::isStickyAttach());
    JNIEnv* env = call.env();
    if (env == nullptr || g_java.runnerObject == nullptr) return -1;
    jint answer;
    if (which == 0) {
        jstring file = VqJavaUtil::createString(env, entry->webAppsFile);
        if (file == nullptr) {
            logObjectsCreate();
            VqJavaUtil::reportException(env);
            return -1;
        }
        answer = env->CallIntMethod(g_java.runnerObject, g_java.runnerVSInit, addressOf(entry),
                                    file, addressOf(entry->support));
        env->DeleteLocalRef(file);
    } else {
        answer = env->CallIntMethod(g_java.runnerObject,
                                    which == 1 ? g_java.runnerVSIsModified : g_java.runnerVSClose,
                                    addressOf(entry));
    }
    // Checked before answer is used, because the int has no meaning once the Java method has
    // thrown.
    if (VqJavaUtil::reportException(env) == 1) return -1;
    status_ = answer;
    return answer;
}

int VqServletSessionImpl::callVSInit(const char* id, WebAppVSEntry* entry) {
    return callVS(0, id, entry);
}
int VqServletSessionImpl::callVSIsModified(const char* id, WebAppVSEntry* entry) {
    return callVS(1, id, entry);
}
int VqServletSessionImpl::callVSClose(const char* id, WebAppVSEntry* entry) {
    return callVS(2, id, entry);
}

// The session can do without a request because callVS uses none. An answer of 0 stamps the entry
// with modifyTime, and doVSConsistencyCheck then maps afresh the requests that carry another
// generation. After any other answer the entry keeps its old generation.
int VqServletServerImpl::doWebAppVSInit(VqVirtualServer* vs, WebAppVSEntry* entry,
                                        int64_t modifyTime) {
    VqServletSessionImpl session(nullptr, nullptr, nullptr);
    const int answer = session.callVSInit(INTvs_get_id(vs), entry);
    if (answer == 0)
        entry->generation = modifyTime;
    else
        logCatalogue(VQ_LOG_INFORM, "ERR_WEBAPP_VSINIT_FAILED",
                     "Internal Error: Failed to initialize web application environment (%s) for "
                     "virtual server (%s)",
                     entry->webAppsFile, INTvs_get_id(vs));
    return answer;
}

// An answer other than 0, including the -1 of a call that never reached Java, is logged and
// returned. The entry is not freed here.
int VqServletServerImpl::doWebAppVSClose(VqVirtualServer* vs, WebAppVSEntry* entry) {
    VqServletSessionImpl session(nullptr, nullptr, nullptr);
    const int answer = session.callVSClose(INTvs_get_id(vs), entry);
    if (answer != 0)
        logCatalogue(VQ_LOG_FAILURE, "ERR_WEBAPP_VSCLOSE_FAILED",
                     "Internal Error: Failed to close down web-apps for virtual server (%s)",
                     INTvs_get_id(vs));
    return answer;
}
