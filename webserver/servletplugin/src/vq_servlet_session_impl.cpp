// The servlet session's common ground: its construction over the request's blocks, the text
// helpers its operations share, and copies into the request's pool. Each concern of the session
// has a file of its own (vq_servlet_session_<concern>.cpp).
#include "vq_servlet_session_impl.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstring>

// Keeps the pointers it is given and takes the original request from the current one; a null
// request leaves both null. The text helpers are static and use no session state, while copyToPool
// needs the session for its pool.
VqServletSessionImpl::VqServletSessionImpl(VqPblock* pb, VqSession* sn, VqRequest* rq)
    : pb_(pb), rq_(rq), origRq_(rq != nullptr ? rq->orig_rq : nullptr), sn_(sn) {}

int VqServletSessionImpl::isWebAppRequest(const VqRequest* rq) {
    return rq != nullptr && (rq->attributes & VQ_RQ_ATTR_WEBAPP) != 0;
}

char* VqServletSessionImpl::trim(char* text) {
    if (text == nullptr) return nullptr;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    // Leading space is already skipped, so a text of blanks has length 0 here and comes back
    // empty. The result may point past the start of the caller's buffer, so it must not be freed
    // in its place.
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
    return text;
}

char* VqServletSessionImpl::cvt2lower(const char* src, char* dst, int size) {
    int i = 0;
    // One byte is kept for the ending zero: size 4 turns "Host" into "hos". A null src gives an
    // empty text.
    for (; src != nullptr && src[i] != '\0' && i < size - 1; ++i)
        dst[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(src[i])));
    if (size > 0) dst[i] = '\0';
    return dst;
}

const char* VqServletSessionImpl::getCharacterEncoding(const char* contentType) {
    if (contentType == nullptr) return nullptr;
    for (const char* p = contentType; *p != '\0'; ++p) {
        // The result points into contentType and runs to its end: "text/html; charset=UTF-8" gives
        // "UTF-8".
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
        // Checking after each digit keeps value small enough that the next step cannot overflow
        // long long; "2147483648" gives -1.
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
    // A failed copy is logged and returned as null, so callers cannot tell it from a missing text.
    if (copy == nullptr)
        INTlog_ereport(VQ_LOG_FAILURE,
                       "Internal error: unable to allocate space from pool "
                       "(VqServletSessionImpl::%s)",
                       where);
    return copy;
}
