// The request-side operations of the servlet session: headers, CGI variables, parameters, the
// request body, the response status, headers and body, and access control.
#include "vq_servlet_session_impl.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "c_web_app.h"
#include "param_index.h"

namespace {

const char* find(const char* name, const VqPblock* pb) {
    return name == nullptr || pb == nullptr ? nullptr : INTpblock_findval(name, pb);
}

void removeAll(const char* name, VqPblock* pb) {
    while (VqParam* p = INTpblock_fr(name, pb, 1)) INTparam_free(p);
}

bool appendParsed(ParamIndex* index, const char* text, size_t len) {
    VqParamList* parsed = INTutil_parse_params(text, len);
    if (parsed == nullptr) return false;
    const bool ok = index->append(parsed->items, parsed->count);
    INTutil_free_params(parsed);
    return ok;
}

const char* const kCertAttributes[] = {"CN", "OU", "O", "C", "L", "ST", "E", "UID"};

}  // namespace

VqServletSessionImpl::VqServletSessionImpl(VqPblock* pb, VqSession* sn, VqRequest* rq)
    : pb_(pb), rq_(rq), origRq_(rq != nullptr ? rq->orig_rq : nullptr), sn_(sn) {}

int VqServletSessionImpl::isWebAppRequest(const VqRequest* rq) {
    return rq != nullptr && (rq->attributes & VQ_RQ_ATTR_WEBAPP) != 0;
}

char* VqServletSessionImpl::trim(char* text) {
    if (text == nullptr) return nullptr;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
    return text;
}

char* VqServletSessionImpl::cvt2lower(const char* src, char* dst, int size) {
    int i = 0;
    for (; src != nullptr && src[i] != '\0' && i < size - 1; ++i)
        dst[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(src[i])));
    if (size > 0) dst[i] = '\0';
    return dst;
}

const char* VqServletSessionImpl::getCharacterEncoding(const char* contentType) {
    if (contentType == nullptr) return nullptr;
    for (const char* p = contentType; *p != '\0'; ++p) {
        if ((*p == 'c' || *p == 'C') && strncasecmp(p, "charset=", 8) == 0)
            return p[8] != '\0' ? p + 8 : nullptr;
    }
    return nullptr;
}

int VqServletSessionImpl::parseContentLength(const char* text) {
    if (text == nullptr || *text == '\0') return -1;
    long long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return -1;
    }
    return static_cast<int>(value);
}

VqPblock* VqServletSessionImpl::origHeaders() const {
    return origRq_ != nullptr ? origRq_->headers : nullptr;
}

const char* VqServletSessionImpl::copyToPool(const char* text, const char* where) {
    if (text == nullptr) return nullptr;
    char* copy = INTpool_strdup(sn_->pool, text);
    if (copy == nullptr)
        INTlog_ereport(VQ_LOG_FAILURE,
                       "Internal error: unable to allocate space from pool "
                       "(VqServletSessionImpl::%s)",
                       where);
    return copy;
}

// ---- headers ----

const char* VqServletSessionImpl::getHeader(const char* name) {
    if (name == nullptr) return nullptr;
    char lower[kNameRoom];
    return find(cvt2lower(name, lower, kNameRoom), origHeaders());
}

const char* VqServletSessionImpl::getResponseHeader(const char* name) {
    if (name == nullptr || origRq_ == nullptr) return nullptr;
    char lower[kNameRoom];
    return find(cvt2lower(name, lower, kNameRoom), origRq_->srvhdrs);
}

int VqServletSessionImpl::getAllHeaderNames(char** out, const unsigned room) {
    const VqPblock* pb = origHeaders();
    if (pb == nullptr) return 0;
    unsigned n = 0;
    for (int i = 0; i < pb->hsize; ++i)
        for (VqPbEntry* e = pb->ht[i]; e != nullptr && n < room; e = e->next) {
            if (out != nullptr) out[n] = e->param->name;
            ++n;
        }
    return static_cast<int>(n);
}

int VqServletSessionImpl::getAllResponseHeaders(const char* name, char** out, const unsigned room) {
    if (name == nullptr || origRq_ == nullptr || origRq_->srvhdrs == nullptr) return 0;
    const VqPblock* pb = origRq_->srvhdrs;
    unsigned n = 0;
    for (int i = 0; i < pb->hsize; ++i)
        for (VqPbEntry* e = pb->ht[i]; e != nullptr && n < room; e = e->next) {
            if (strcasecmp(e->param->name, name) != 0) continue;
            if (out != nullptr) out[n] = e->param->value;
            ++n;
        }
    return static_cast<int>(n);
}

void VqServletSessionImpl::setHeader(const char* name, const char* value) {
    if (name == nullptr || origRq_ == nullptr) return;
    char lower[kNameRoom];
    cvt2lower(name, lower, kNameRoom);
    if (VqParam* p = INTpblock_fr(lower, origRq_->srvhdrs, 1)) INTparam_free(p);
    if (value != nullptr) INTpblock_nvinsert(lower, value, origRq_->srvhdrs);
}

void VqServletSessionImpl::addHeader(const char* name, const char* value) {
    if (name == nullptr || value == nullptr || origRq_ == nullptr) return;
    char lower[kNameRoom];
    INTpblock_nvinsert(cvt2lower(name, lower, kNameRoom), value, origRq_->srvhdrs);
}

// ---- the request line, variables and server facts ----

const char* VqServletSessionImpl::getRequestURI() {
    return find("uri", rq_->reqpb);
}
const char* VqServletSessionImpl::getQueryString() {
    return find("query", rq_->reqpb);
}
const char* VqServletSessionImpl::getMethodName() {
    return find("method", origRq_->reqpb);
}
const char* VqServletSessionImpl::getProtocol() {
    return find("protocol", origRq_->reqpb);
}

const char* VqServletSessionImpl::getRequestURL() {
    INTprepare_vqapi_thread();
    const char* query = getQueryString();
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
    return isWebAppRequest(rq_) ? find("servlet-path", rq_->vars) : getScriptName();
}
const char* VqServletSessionImpl::getPathInfo() {
    return find("path-info", rq_->vars);
}
const char* VqServletSessionImpl::getScriptName() {
    return find("script-name", rq_->vars);
}
const char* VqServletSessionImpl::getRequestPath() {
    return find("path", rq_->vars);
}

void VqServletSessionImpl::setPathInfo(const char* pathInfo) {
    removeAll("path-info", rq_->vars);
    if (pathInfo != nullptr && *pathInfo != '\0')
        INTpblock_nvinsert("path-info", pathInfo, rq_->vars);
}

void VqServletSessionImpl::setScriptName(const char* scriptName) {
    removeAll("script-name", rq_->vars);
    if (scriptName != nullptr && *scriptName != '\0')
        INTpblock_nvinsert("script-name", scriptName, rq_->vars);
}

const char* VqServletSessionImpl::getPathTranslated() {
    const char* info = getPathInfo();
    if (info == nullptr || *info == '\0') return nullptr;
    INTprepare_vqapi_thread();
    char* path = INTservact_translate_uri(info, sn_);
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
    const char* copy = stat(path, &info) == 0 ? copyToPool(path, "getRealPath") : nullptr;
    INTsystem_free(path);
    return copy;
}

int VqServletSessionImpl::getContentLength() {
    return parseContentLength(find("content-length", origHeaders()));
}
const char* VqServletSessionImpl::getContentType() {
    return find("content-type", origHeaders());
}

const char* VqServletSessionImpl::getRequestCharacterEncoding() {
    return getCharacterEncoding(getContentType());
}

const char* VqServletSessionImpl::getResponseCharacterEncoding() {
    return getCharacterEncoding(find("content-type", origRq_->srvhdrs));
}

int VqServletSessionImpl::getAllResponseCharacterEncodings(char** out) {
    const char* charset = getResponseCharacterEncoding();
    if (charset == nullptr) return 0;
    char* copy = INTpool_strdup(sn_->pool, charset);
    if (copy == nullptr) {
        INTlog_ereport(VQ_LOG_FAILURE,
                       "Internal error: unable to allocate space from pool "
                       "(VqServletSessionImpl::getAllResponseCharacterEncodings)");
        return 0;
    }
    char* trimmed = trim(copy);
    if (*trimmed == '\0') return 0;
    out[0] = trimmed;
    return 1;
}

int VqServletSessionImpl::isSSIRequest() {
    return rq_->ssiBlock != nullptr ? 1 : 0;
}
const char* VqServletSessionImpl::getSSIServletName() {
    return find("name", static_cast<VqPblock*>(rq_->ssiBlock));
}
const char* VqServletSessionImpl::getSSIServletCode() {
    return find("code", static_cast<VqPblock*>(rq_->ssiBlock));
}
const char* VqServletSessionImpl::getSSIServletCodebase() {
    return find("codebase", static_cast<VqPblock*>(rq_->ssiBlock));
}

int VqServletSessionImpl::getSSIServletInitParams(char** out, const unsigned room) {
    const auto* pb = static_cast<const VqPblock*>(rq_->ssiInitBlock);
    if (pb == nullptr || out == nullptr) return 0;
    unsigned n = 0;
    for (int i = 0; i < pb->hsize; ++i)
        for (VqPbEntry* e = pb->ht[i]; e != nullptr; e = e->next) {
            if (n + 2 > room) return static_cast<int>(n);
            out[n++] = e->param->name;
            out[n++] = e->param->value;
        }
    return static_cast<int>(n);
}

const char* VqServletSessionImpl::getObjectType() {
    return find("content-type", rq_->srvhdrs);
}
const char* VqServletSessionImpl::getServerOption(const char* name) {
    return find(name, pb_);
}
const char* VqServletSessionImpl::getClientOption(const char* name) {
    return find(name, sn_->client);
}
const char* VqServletSessionImpl::getRequestVariable(const char* name) {
    return find(name, rq_->vars);
}

void VqServletSessionImpl::setRequestVariable(const char* name, const char* value) {
    if (name == nullptr) return;
    removeAll(name, origRq_->vars);
    if (value != nullptr) INTpblock_nvinsert(name, value, origRq_->vars);
}

const char* VqServletSessionImpl::getRemoteAddr() {
    return find("ip", sn_->client);
}

const char* VqServletSessionImpl::getRemoteHost() {
    const char* dns = INTsession_dns(sn_);
    if (dns == nullptr) return getRemoteAddr();
    return copyToPool(dns, "getRemoteHost");
}

const char* VqServletSessionImpl::getAuthType() {
    const char* v = find("auth-type", rq_->vars);
    return v != nullptr ? v : find("auth-type", origRq_->vars);
}

const char* VqServletSessionImpl::getRemoteUser() {
    const char* v = find("auth-user", rq_->vars);
    return v != nullptr ? v : find("auth-user", origRq_->vars);
}

// ---- access control ----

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
    if (!isWebAppRequest(rq_) || rq_->entity == nullptr) return 0;
    ACLListHandle* list = static_cast<CWebApp*>(rq_->entity)->getAclList();
    if (list == nullptr) return 1;
    switch (ACL_Authorize(list, INTrequest_get_vs(rq_), uri, method, user)) {
        case 0:
            return 1;
        case 2:
            INTlog_ereport(VQ_LOG_INFORM, "ACL_Authorize failed in VqServletSessionImpl");
            return 0;
        default:
            return 0;
    }
}

// ---- the response ----

int VqServletSessionImpl::serviceRequest(const char* uri, int flag) {
    INTprepare_vqapi_thread();
    return internalRedirect(sn_, rq_, uri, nullptr, flag) == VQ_REQ_ABORTED ? 0 : 1;
}

int VqServletSessionImpl::isInternalRequest() {
    return (rq_->attributes & VQ_RQ_ATTR_INTERNAL) != 0 ? 1 : 0;
}

void VqServletSessionImpl::setStatus(int status, const char* message) {
    setStatus(status, message, nullptr);
}

void VqServletSessionImpl::setStatus(int status, const char* message, const char* description) {
    statusSet_ = 1;
    const char* type = find("content-type", origRq_->srvhdrs);
    if (type != nullptr && std::strncmp(type, "pellam-", 7) == 0)
        INTparam_free(INTpblock_fr("content-type", origRq_->srvhdrs, 1));
    if (description != nullptr) pblock_nvreplace("vq-errordesc", description, origRq_->vars);
    INTprepare_vqapi_thread();
    INThttp_status(sn_, origRq_, status, message);
}

int VqServletSessionImpl::startResponse() {
    INTprepare_vqapi_thread();
    return INThttp_start_response(sn_, origRq_) == VQ_REQ_ABORTED ? 0 : 1;
}

int VqServletSessionImpl::write(char* buffer, unsigned offset, unsigned length) {
    if (buffer == nullptr || length == 0) return 0;
    if (!statusSet_) {
        statusSet_ = 1;
        INThttp_status(sn_, origRq_, 200, nullptr);
    }
    INTprepare_vqapi_thread();
    return INTnet_write(sn_->csd, buffer + offset, static_cast<int>(length));
}

const char* VqServletSessionImpl::getErrorMessage() {
    return INTsystem_errmsg();
}
const char* VqServletSessionImpl::getOrigReqStatusMsg() {
    return find("status", origRq_->srvhdrs);
}
const char* VqServletSessionImpl::getOrigReqUri() {
    return find("uri", origRq_->reqpb);
}

const char* VqServletSessionImpl::getLocation(const char* uri) {
    INTprepare_vqapi_thread();
    char* url = INThttp_uri2url_dynamic(uri, "", sn_, rq_);
    const char* copy = copyToPool(url, "getLocation");
    INTsystem_free(url);
    return copy;
}

int VqServletSessionImpl::ostream_canWrite(unsigned size) {
    int room = 0, pending = 0;
    if (INTbuffered_stream_control(sn_, rq_, VQ_STREAM_GET_SIZE, &room) != 0) return 0;
    if (INTbuffered_stream_control(sn_, rq_, VQ_STREAM_GET_PENDING, &pending) != 0) return 0;
    return pending + static_cast<long>(size) <= room ? 1 : 0;
}

int VqServletSessionImpl::ostream_wasFlushed() {
    return INTbuffered_stream_control(sn_, rq_, VQ_STREAM_IS_COMMITTED, nullptr) == 1 ? 1 : 0;
}

void VqServletSessionImpl::ostream_reset() {
    INTbuffered_stream_control(sn_, rq_, VQ_STREAM_RESET, nullptr);
}

void VqServletSessionImpl::ostream_flush() {
    INTbuffered_stream_control(sn_, rq_, VQ_STREAM_FLUSH, nullptr);
}

int VqServletSessionImpl::ostream_getSize() {
    int size = 0;
    return INTbuffered_stream_control(sn_, rq_, VQ_STREAM_GET_SIZE, &size) == 0 ? size : 0;
}

void VqServletSessionImpl::ostream_setSize(unsigned size) {
    int value = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    INTbuffered_stream_control(sn_, rq_, VQ_STREAM_SET_SIZE, &value);
}

// The stand-in's buffered stream has no flush timer: the buffer goes out when full or at the end.
void VqServletSessionImpl::ostream_setFlushTimer(unsigned) {}

// ---- the request body ----

int VqServletSessionImpl::read(char* buffer, int length) {
    if (buffer == nullptr || length < 1) return 0;
    int count = 0;
    if (pendingCount_ > 0) {
        count = pendingCount_ < length ? pendingCount_ : length;
        std::memcpy(buffer, pending_, size_t(count));
        pending_ += count;
        pendingCount_ -= count;
    }
    if (endOfInput_) return count > 0 ? count : -1;
    INTprepare_vqapi_thread();
    while (count < length) {
        const int n = INTnetbuf_getbytes(sn_->inbuf, buffer + count, length - count);
        if (n <= 0) {
            if (n < 0) endOfInput_ = 1;
            break;
        }
        count += n;
    }
    return count > 0 ? count : -1;
}

int VqServletSessionImpl::read() {
    unsigned char byte;
    return read(reinterpret_cast<char*>(&byte), 1) == 1 ? byte : -1;
}

int VqServletSessionImpl::readLine(char* buffer, int length) {
    if (buffer == nullptr || length <= 0) return 0;
    int count = 0;
    while (count < length) {
        if (pendingCount_ == 0) {
            if (endOfInput_) break;
            const int want = length - count < kGrabLimit ? length - count : kGrabLimit;
            INTprepare_vqapi_thread();
            const int n = INTnetbuf_grab(sn_->inbuf, want);
            if (n <= 0) {
                endOfInput_ = 1;
                break;
            }
            pending_ = sn_->inbuf->inbuf;
            pendingCount_ = n;
        }
        const char byte = static_cast<char>(*pending_++);
        --pendingCount_;
        buffer[count++] = byte;
        if (byte == '\n') break;
    }
    return count > 0 ? count : -1;
}

int VqServletSessionImpl::available(int max) {
    if (pendingCount_ > 0) return pendingCount_;
    if (endOfInput_) return -1;
    VqNetbuf* buf = sn_->inbuf;
    if (buf->pos < buf->cursize) return buf->cursize - buf->pos;
    const int room = buf->maxsize > 0 ? buf->maxsize : kGrabLimit;
    const int want = max < 0 || max > room ? room : max;
    if (want == 0) return 0;
    const int timeout = buf->rdtimeout;
    buf->rdtimeout = -1;
    INTprepare_vqapi_thread();
    const int n = INTnetbuf_grab(buf, want);
    buf->rdtimeout = timeout;
    if (n <= 0) {
        endOfInput_ = 1;
        return -1;
    }
    pending_ = buf->inbuf;
    pendingCount_ = n;
    return n;
}

int VqServletSessionImpl::skip(int count) {
    char piece[1024];
    while (count > 0) {
        const int n = read(piece, count < 1024 ? count : 1024);
        if (n <= 0) return 0;
        count -= n;
    }
    return 1;
}

// ---- parameters ----

ParamIndex* VqServletSessionImpl::parameterList() {
    if (origRq_->paramList != nullptr) return static_cast<ParamIndex*>(origRq_->paramList);
    ParamIndex* index = ParamIndex::create(sn_->pool);
    if (index == nullptr) return nullptr;
    const char* query = find("query", origRq_->reqpb);
    if (query != nullptr) appendParsed(index, query, std::strlen(query));
    if (const VqPblock* extra = origRq_->extraParams) {
        for (int i = 0; i < extra->hsize; ++i)
            for (VqPbEntry* e = extra->ht[i]; e != nullptr; e = e->next) {
                VqParamItem item{e->param->name, std::strlen(e->param->name), e->param->value,
                                 std::strlen(e->param->value)};
                index->append(&item, 1);
            }
    }
    const char* method = getMethodName();
    const char* type = getContentType();
    if (method != nullptr && std::strcmp(method, "POST") == 0 && type != nullptr &&
        strncasecmp(type, "application/x-www-form-urlencoded", 33) == 0) {
        const int length = getContentLength();
        // The body is read only for a plain length the server would have accepted: a client's
        // header alone never sizes the buffer.
        if (length >= 1 && static_cast<size_t>(length) <= INTconf_max_request_body()) {
            std::string body(static_cast<size_t>(length), '\0');
            if (read(&body[0], length) == length) {
                appendParsed(index, body.data(), body.size());
                removeAll("content-length", rq_->headers);
                removeAll("content-length", origRq_->headers);
            }
        } else if (find("content-length", origHeaders()) != nullptr && length != 0) {
            INTlog_ereport(VQ_LOG_WARN,
                           "form parameters of a request body with Content-Length \"%s\" were not "
                           "read",
                           find("content-length", origHeaders()));
        }
    }
    origRq_->paramList = index;
    return index;
}

const char* VqServletSessionImpl::getParameter(const char* name) {
    ParamIndex* index = name != nullptr ? parameterList() : nullptr;
    return index != nullptr ? index->first(name) : nullptr;
}

int VqServletSessionImpl::getParameterValues(const char* name, char**& out) {
    out = nullptr;
    ParamIndex* index = name != nullptr ? parameterList() : nullptr;
    return index != nullptr ? index->values(name, out) : 0;
}

int VqServletSessionImpl::getAllParameterNames(char**& out) {
    out = nullptr;
    ParamIndex* index = parameterList();
    return index != nullptr ? index->names(out) : 0;
}

// ---- CGI variables ----

const char* VqServletSessionImpl::certificateName(int which, const char* rest) {
    if (sn_->clientCert == nullptr) return nullptr;
    for (const char* attribute : kCertAttributes) {
        if (std::strcmp(rest, attribute) != 0) continue;
        char** values = nullptr;
        if (ldapu_get_cert_ava_val(sn_->clientCert, which, attribute, &values) != LDAPU_SUCCESS ||
            values == nullptr)
            return nullptr;
        const char* copy = values[0] != nullptr ? copyToPool(values[0], "getCgiVariable") : nullptr;
        ldapu_free_cert_ava_val(values);
        return copy;
    }
    return nullptr;
}

const char* VqServletSessionImpl::getCgiVariable(const char* name) {
    if (name == nullptr) return nullptr;
    INTprepare_vqapi_thread();
    const std::string n = name;
    if (n == "AUTH_TYPE") return getAuthType();
    if (n == "ACCEPT_LANGUAGE") return find("accept-language", origHeaders());
    if (n == "CLIENT_CERT") return find("auth-cert", rq_->vars);
    if (n == "CONTENT_TYPE") return find("content-type", origHeaders());
    if (n == "CONTENT_LENGTH") return find("content-length", origHeaders());
    if (n == "CLIENT_CERT_SUBJECT_DN" || n == "CLIENT_CERT_ISSUER_DN") {
        if (sn_->clientCert == nullptr) return nullptr;
        char* dn = nullptr;
        const int rc = n == "CLIENT_CERT_SUBJECT_DN"
                           ? ldapu_get_cert_subject_dn(sn_->clientCert, &dn)
                           : ldapu_get_cert_issuer_dn(sn_->clientCert, &dn);
        const char* copy = rc == LDAPU_SUCCESS ? copyToPool(dn, "getCgiVariable") : nullptr;
        if (dn != nullptr) INTsystem_free(dn);
        return copy;
    }
    if (n.compare(0, 20, "CLIENT_CERT_SUBJECT_") == 0) return certificateName(0, name + 20);
    if (n.compare(0, 19, "CLIENT_CERT_ISSUER_") == 0) return certificateName(1, name + 19);
    if (n == "GATEWAY_INTERFACE") return "CGI/1.1";
    if (n == "HOST") {
        const char* dns = INTsession_dns(sn_);
        return dns != nullptr ? copyToPool(dns, "getCgiVariable") : find("host", origHeaders());
    }
    if (n == "HTTPS_KEYSIZE") return find("keysize", sn_->client);
    if (n == "HTTPS_SECRETKEYSIZE") return find("secret-keysize", sn_->client);
    if (n == "HTTPS") return INTconf_security_active() ? "ON" : "OFF";
    if (n.compare(0, 5, "HTTP_") == 0) {
        char header[kNameRoom];
        cvt2lower(name + 5, header, kNameRoom);
        for (char* p = header; *p != '\0'; ++p)
            if (*p == '_') *p = '-';
        return find(header, rq_->headers);
    }
    if (n == "PATH_TRANSLATED") return getPathTranslated();
    if (n == "QUERY" || n == "QUERY_STRING") return getQueryString();
    if (n == "REMOTE_HOST") return getRemoteHost();
    if (n == "REMOTE_USER") return getRemoteUser();
    if (n == "REMOTE_ADDR") return getRemoteAddr();
    if (n == "REQUEST_METHOD" || n == "METHOD") return getMethodName();
    if (n == "SERVER_PROTOCOL") return getProtocol();
    if (n == "SCRIPT_NAME") return find("script-name", rq_->vars);
    if (n == "SERVER_PORT") {
        char port[16];
        std::snprintf(port, sizeof port, "%d", sn_->localPort);
        return copyToPool(port, "getCgiVariable");
    }
    if (n == "SERVER_URL") {
        char* url = INThttp_uri2url_dynamic("", "", sn_, rq_);
        const char* copy = copyToPool(url, "getCgiVariable");
        INTsystem_free(url);
        return copy;
    }
    if (n == "SERVER_SOFTWARE") return INTconf_server_version();
    if (n == "URI") return getRequestURI();
    if (n == "USER_AGENT") return find("user-agent", origHeaders());
    return nullptr;
}
