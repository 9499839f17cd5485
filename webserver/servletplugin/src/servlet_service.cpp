// The Service function that hands a request to the Java runner, and the Error function that
// serves a web application's error page.
#include <cstdio>
#include <string>

#include "jvm_control.h"
#include "servlet_name_trans.h"
#include "servlet_startup.h"
#include "vq_java_util.h"
#include "vq_servlet_session_impl.h"

namespace {

// Runs one request on the thread that runGlobal uses. The argument is the session object on the
// stack of VqServletService, so nothing may keep it after this returns.
void runService(void* arg) {
    auto* session = static_cast<VqServletSessionImpl*>(arg);
    INTprepare_vqapi_thread();
    VqSession* sn = session->session();
    VqRequest* rq = session->request();
    // The stream is popped only if this push succeeded; otherwise the pop would take off a stream
    // that was not pushed here. A failed push does not stop the service.
    const bool pushed = INTbuffered_stream_push(sn, rq, 8192) == 0;
    session->service();
    if (pushed) INTbuffered_stream_pop(sn, rq);
}

}  // namespace

// Serves a request through the Java runner and returns the status the session ends with. A web
// application request needs a script name and an entry on its virtual server; without either it is
// declined with NOACTION. A plain request gets its script name derived instead.
int VqServletService(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    INTrequest_trace_point(rq, "ServletService", "ServletService-start");
    VqServletSessionImpl session(pb, sn, rq);
    VqVirtualServer* vs = INTrequest_get_vs(rq);
    if (VqServletSessionImpl::isWebAppRequest(rq)) {
        if (INTpblock_findval("script-name", rq->vars) == nullptr) return VQ_REQ_NOACTION;
        WebAppVSEntry* entry = webAppEntryOf(vs);
        if (entry == nullptr) return VQ_REQ_NOACTION;
        // This check can map the request again, so the script name tested above may be gone
        // afterwards and is looked up a second time.
        if (doVSConsistencyCheck(vs, INTvs_get_id(vs), entry, pb, sn, rq) != 0)
            return VQ_REQ_NOACTION;
        // Mapped again to no servlet: the server's own services answer, as on a first mapping.
        if (INTpblock_findval("script-name", rq->vars) == nullptr) return VQ_REQ_NOACTION;
    } else if (INTpblock_findval("script-name", rq->vars) == nullptr) {
        deriveScriptName(rq);
    }
    // The flag is 1 only when thread recycling is disabled and the request lacks the engine
    // attribute. The same value goes to runGlobal and to the warning, which stays silent for a
    // flag of 1.
    const int flag =
        JVMControl::isThreadRecyclingDisabled() && (rq->attributes & VQ_RQ_ATTR_ENGINE) == 0;
    warnNativeThread(VqJavaUtil::runGlobal(runService, &session, flag), flag);
    INTrequest_trace_point(rq, "ServletService_finish", "ServletService-finish");
    return session.status();
}

// Serves the error page as an internal GET, then puts the request's own method back. Requests
// outside web applications are declined.
int WebAppErrorHandler(VqPblock*, VqSession* sn, VqRequest* rq) {
    if (!VqServletSessionImpl::isWebAppRequest(rq)) return VQ_REQ_NOACTION;
    WebAppVSEntry* entry = webAppEntryOf(INTrequest_get_vs(rq));
    // The generations must agree before rq->entity is used for the page lookup below.
    if (entry == nullptr || rq->generation != entry->generation) return VQ_REQ_ABORTED;
    char status[16];
    std::snprintf(status, sizeof status, "%d", rq->status);
    const char* page = CVSWebAppSupport::mapErrorPage(rq->entity, status);
    if (page == nullptr) return VQ_REQ_ABORTED;
    const char* methodText = INTpblock_findval("method", rq->reqpb);
    // A copy is needed because the value in the pblock is replaced by "GET" before the old text is
    // used again.
    const std::string method = methodText != nullptr ? methodText : "";
    const int methodNum = rq->method_num;
    rq->method_num = VQ_METHOD_GET;
    pblock_nvreplace("method", "GET", rq->reqpb);
    // The response starts before the page is read: it goes with the page's type from here.
    const VqContentInfo* info = INTcinfo_find(page);
    if (info != nullptr && info->type != nullptr)
        pblock_nvreplace("content-type", info->type, rq->srvhdrs);
    INThttp_start_response(sn, rq);
    const int result = internalRedirect(sn, rq, page, nullptr, VQ_REDIRECT_FORWARD);
    // Both forms of the method, number and text, are restored whatever the redirect answered, so
    // later steps see the client's request.
    rq->method_num = methodNum;
    pblock_nvreplace("method", method.c_str(), rq->reqpb);
    return result;
}
