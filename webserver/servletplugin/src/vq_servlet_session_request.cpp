// The servlet session's request facts: the request line, the request variables the translation
// wrote (script name, path info, servlet path), the paths a URI translates to, the content type and
// length, the server-side include blocks, the server's and the client's names, and the user.
#include <sys/stat.h>

#include "vq_servlet_session_blocks.h"
#include "vq_servlet_session_impl.h"

using servletplugin::findValue;
using servletplugin::removeAll;

// Answers mostly by looking up one name in a parameter block, with null for a missing one. The
// URI, query and path variables come from the current request, the method, protocol and request
// headers from the original one; the user and authentication type try the current request and then
// the original. Paths and URLs the server allocates are copied into the session's pool and freed
// before the return.
const char* VqServletSessionImpl::getRequestURI() {
    return findValue("uri", rq_->reqpb);
}
const char* VqServletSessionImpl::getQueryString() {
    return findValue("query", rq_->reqpb);
}
const char* VqServletSessionImpl::getMethodName() {
    return findValue("method", origRq_->reqpb);
}
const char* VqServletSessionImpl::getProtocol() {
    return findValue("protocol", origRq_->reqpb);
}

const char* VqServletSessionImpl::getRequestURL() {
    INTprepare_vqapi_thread();
    const char* query = getQueryString();
    // A missing query is passed as an empty text, not as null.
    char* url = INThttp_uri2url_dynamic(getRequestURI(), query != nullptr ? query : "", sn_, rq_);
    const char* copy = copyToPool(url, "getRequestURL");
    INTsystem_free(url);
    return copy;
}

const char* VqServletSessionImpl::getServerName() {
    return INTconf_server_name();
}
int VqServletSessionImpl::getServerPort() {
    return INTconf_server_port();
}
int VqServletSessionImpl::isSecure() {
    return INTconf_security_active();
}

const char* VqServletSessionImpl::getServletPath() {
    // Only web application requests have a servlet path of their own; for others the script name
    // stands in.
    return isWebAppRequest(rq_) ? findValue("servlet-path", rq_->vars) : getScriptName();
}
const char* VqServletSessionImpl::getPathInfo() {
    return findValue("path-info", rq_->vars);
}
const char* VqServletSessionImpl::getScriptName() {
    return findValue("script-name", rq_->vars);
}
const char* VqServletSessionImpl::getRequestPath() {
    return findValue("path", rq_->vars);
}

void VqServletSessionImpl::setPathInfo(const char* pathInfo) {
    // Every old pair goes first, so at most one value remains. A null or empty text only clears
    // the variable, and getPathInfo then answers null.
    removeAll("path-info", rq_->vars);
    if (pathInfo != nullptr && *pathInfo != '\0')
        INTpblock_nvinsert("path-info", pathInfo, rq_->vars);
}

void VqServletSessionImpl::setScriptName(const char* scriptName) {
    // Outside a web application this also changes what getServletPath answers.
    removeAll("script-name", rq_->vars);
    if (scriptName != nullptr && *scriptName != '\0')
        INTpblock_nvinsert("script-name", scriptName, rq_->vars);
}

const char* VqServletSessionImpl::getPathTranslated() {
    const char* info = getPathInfo();
    // Without path info there is nothing to translate, so the server is not asked.
    if (info == nullptr || *info == '\0') return nullptr;
    INTprepare_vqapi_thread();
    char* path = INTservact_translate_uri(info, sn_);
    // The translated path is returned whether or not anything exists there, unlike in getRealPath.
    const char* copy = copyToPool(path, "getPathTranslated");
    INTsystem_free(path);
    return copy;
}

const char* VqServletSessionImpl::getRealPath(const char* uri) {
    if (uri == nullptr || *uri == '\0') return nullptr;
    INTprepare_vqapi_thread();
    char* path = INTservact_translate_uri(uri, sn_);
    if (path == nullptr) return nullptr;
    struct stat info;
    // Only a path that stat can reach is returned; one that is missing or cannot be examined gives
    // null. The server's string is freed either way.
    const char* copy = stat(path, &info) == 0 ? copyToPool(path, "getRealPath") : nullptr;
    INTsystem_free(path);
    return copy;
}

int VqServletSessionImpl::getContentLength() {
    // The answer is -1 for a missing, malformed or too large length, and also once parameterList
    // has consumed a form body.
    return parseContentLength(findValue("content-length", origHeaders()));
}
const char* VqServletSessionImpl::getContentType() {
    return findValue("content-type", origHeaders());
}

const char* VqServletSessionImpl::getRequestCharacterEncoding() {
    return getCharacterEncoding(getContentType());
}

const char* VqServletSessionImpl::getResponseCharacterEncoding() {
    // This is the block setHeader writes to, so a content type the servlet has set is seen here at
    // once.
    return getCharacterEncoding(findValue("content-type", origRq_->srvhdrs));
}

int VqServletSessionImpl::getAllResponseCharacterEncodings(char** out) {
    const char* charset = getResponseCharacterEncoding();
    if (charset == nullptr) return 0;
    // trim writes zeros into its text, so it works on a copy; otherwise it would cut the stored
    // content-type header itself.
    char* copy = INTpool_strdup(sn_->pool, charset);
    if (copy == nullptr) {
        INTlog_ereport(VQ_LOG_FAILURE,
                       "Internal error: unable to allocate space from pool "
                       "(VqServletSessionImpl::getAllResponseCharacterEncodings)");
        return 0;
    }
    char* trimmed = trim(copy);
    // A charset made only of blanks counts as none.
    if (*trimmed == '\0') return 0;
    // At most one entry is written, so out must be non-null with room for one pointer.
    out[0] = trimmed;
    return 1;
}

int VqServletSessionImpl::isSSIRequest() {
    return rq_->ssiBlock != nullptr ? 1 : 0;
}
const char* VqServletSessionImpl::getSSIServletName() {
    // Outside a server-side include the block is null, which findValue answers with null; the same
    // holds for the code and codebase.
    return findValue("name", static_cast<VqPblock*>(rq_->ssiBlock));
}
const char* VqServletSessionImpl::getSSIServletCode() {
    return findValue("code", static_cast<VqPblock*>(rq_->ssiBlock));
}
const char* VqServletSessionImpl::getSSIServletCodebase() {
    return findValue("codebase", static_cast<VqPblock*>(rq_->ssiBlock));
}

int VqServletSessionImpl::getSSIServletInitParams(char** out, const unsigned room) {
    const auto* pb = static_cast<const VqPblock*>(rq_->ssiInitBlock);
    if (pb == nullptr || out == nullptr) return 0;
    unsigned n = 0;
    for (int i = 0; i < pb->hsize; ++i)
        for (VqPbEntry* e = pb->ht[i]; e != nullptr; e = e->next) {
            // A pair takes two slots and is written whole or not at all: room 5 takes two pairs
            // and returns 4. The result counts slots, not pairs.
            if (n + 2 > room) return static_cast<int>(n);
            out[n++] = e->param->name;
            out[n++] = e->param->value;
        }
    return static_cast<int>(n);
}

const char* VqServletSessionImpl::getObjectType() {
    // This is the current request's own response block, while getResponseCharacterEncoding reads
    // the original request's.
    return findValue("content-type", rq_->srvhdrs);
}
const char* VqServletSessionImpl::getServerOption(const char* name) {
    // The options are those of the parameter block given to the constructor.
    return findValue(name, pb_);
}
const char* VqServletSessionImpl::getClientOption(const char* name) {
    return findValue(name, sn_->client);
}
const char* VqServletSessionImpl::getRequestVariable(const char* name) {
    return findValue(name, rq_->vars);
}

void VqServletSessionImpl::setRequestVariable(const char* name, const char* value) {
    if (name == nullptr) return;
    removeAll(name, origRq_->vars);
    // A null value leaves the variable removed, while an empty text is stored as a value.
    if (value != nullptr) INTpblock_nvinsert(name, value, origRq_->vars);
}

const char* VqServletSessionImpl::getRemoteAddr() {
    return findValue("ip", sn_->client);
}

const char* VqServletSessionImpl::getRemoteHost() {
    const char* dns = INTsession_dns(sn_);
    // When no host name is known, the client's address is given in its place.
    if (dns == nullptr) return getRemoteAddr();
    return copyToPool(dns, "getRemoteHost");
}

const char* VqServletSessionImpl::getAuthType() {
    const char* v = findValue("auth-type", rq_->vars);
    // A request without a value of its own, such as an included one, takes that of the original
    // request.
    return v != nullptr ? v : findValue("auth-type", origRq_->vars);
}

const char* VqServletSessionImpl::getRemoteUser() {
    const char* v = findValue("auth-user", rq_->vars);
    // The user falls back in the same way, and the answer is null when neither request has one.
    return v != nullptr ? v : findValue("auth-user", origRq_->vars);
}
