// The servlet session's access control: roles of a user database and the web application's
// access-control list, asked of the host's ACL functions.
#include "c_web_app.h"
#include "vq_servlet_session_impl.h"

// Asks the server's ACL functions who may do what. The role check takes its virtual server from
// the original request and returns the server's answer unchanged. The other two work on the access
// list of the web application held as the current request's entity, and settle some cases
// themselves before the server is asked.
int VqServletSessionImpl::isUserInRole(const char* role, int, const char* database,
                                       const char* user) {
    if (role == nullptr || database == nullptr || user == nullptr) return 0;
    return ACL_IsUserInRole(INTrequest_get_vs(origRq_), database, user, role);
}

int VqServletSessionImpl::isAuthRequired(const char* uri, const char* method) {
    if (!isWebAppRequest(rq_) || rq_->entity == nullptr) return 1;
    ACLListHandle* list = static_cast<CWebApp*>(rq_->entity)->getAclList();
    if (list == nullptr) return 1;
    return ACL_IsAuthRequired(list, uri, method);
}

int VqServletSessionImpl::Authorize(const char* uri, const char* method, const char* user) {
    // The entity may be cast to CWebApp only once the request carries the web application flag, so
    // this test must come first.
    if (!isWebAppRequest(rq_) || rq_->entity == nullptr) return 0;
    ACLListHandle* list = static_cast<CWebApp*>(rq_->entity)->getAclList();
    if (list == nullptr) return 1;
    switch (ACL_Authorize(list, INTrequest_get_vs(rq_), uri, method, user)) {
        case VQ_ACL_ALLOWED:
            return 1;
        // A list that could not be evaluated denies access just as a refusal does, but is also
        // logged.
        case VQ_ACL_NOT_EVALUATED:
            INTlog_ereport(VQ_LOG_INFORM, "ACL_Authorize failed in VqServletSessionImpl");
            return 0;
        default:
            return 0;
    }
}
