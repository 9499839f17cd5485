// A plug-in for the server's JVM test: its late Init creates the JVM through JVMControl::acquire,
// and its Service answers each request with the text a Java static method returns, called on the
// worker thread through a JvmCall scope (sticky as the server's setting says).
#include <jni.h>

#include <cstring>

#include "jvm_control.h"
#include "vq_java_util.h"
#include "vqapi.h"

namespace {

jclass greeter = nullptr;
jmethodID greet = nullptr;

}  // namespace

extern "C" int jt_init(VqPblock* pb, VqSession*, VqRequest*) {
    if (!conf_is_late_init(pb)) {
        INTpblock_nvinsert("LateInit", "yes", pb);
        return VQ_REQ_PROCEED;
    }
    if (JVMControl::acquire() == nullptr) return VQ_REQ_ABORTED;
    JvmCall call(1, 0);
    JNIEnv* env = call.env();
    if (env == nullptr) return VQ_REQ_ABORTED;
    greeter = VqJavaUtil::findClassGlobal(env, "farrowend/tests/Greeter");
    if (greeter == nullptr) return VQ_REQ_ABORTED;
    greet = env->GetStaticMethodID(greeter, "greet", "(Ljava/lang/String;)Ljava/lang/String;");
    if (greet == nullptr) {
        VqJavaUtil::reportException(env);
        return VQ_REQ_ABORTED;
    }
    INTlog_ereport(VQ_LOG_INFORM, "jt ready, sticky=%d", JVMControl::isStickyAttach());
    return VQ_REQ_PROCEED;
}

extern "C" int jt_service(VqPblock*, VqSession* sn, VqRequest* rq) {
    JvmCall call(1, JVMControl::isStickyAttach());
    JNIEnv* env = call.env();
    if (env == nullptr || env->PushLocalFrame(4) != 0) {
        INThttp_status(sn, rq, 503, nullptr);
        return VQ_REQ_ABORTED;
    }
    const char* query = INTpblock_findval("query", rq->reqpb);
    jstring name = VqJavaUtil::createString(env, query != nullptr ? query : "");
    auto text = static_cast<jstring>(env->CallStaticObjectMethod(greeter, greet, name));
    const char* chars = nullptr;
    if (!VqJavaUtil::reportException(env) && text != nullptr)
        chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) {
        env->PopLocalFrame(nullptr);
        INThttp_status(sn, rq, 500, nullptr);
        return VQ_REQ_ABORTED;
    }
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    INThttp_start_response(sn, rq);
    INTnet_write(sn->csd, chars, int(std::strlen(chars)));
    INTnet_write(sn->csd, "\n", 1);
    env->ReleaseStringUTFChars(text, chars);
    env->PopLocalFrame(nullptr);
    return VQ_REQ_PROCEED;
}
