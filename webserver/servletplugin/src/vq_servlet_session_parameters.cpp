// The servlet session's request parameters: the query's, the extra ones of an included request
// and those of a form body, parsed once per original request into an index.
#include <strings.h>

#include <cstring>
#include <string>

#include "param_index.h"
#include "vq_servlet_session_blocks.h"
#include "vq_servlet_session_impl.h"

using servletplugin::findValue;
using servletplugin::removeAll;

namespace {

// Builds one parameter index on first demand and stores it on the original request, where later
// calls find it. Query parameters are appended first, then the extra ones, then those of a form
// body. Building can use up the body through read, after which the servlet can no longer read it
// as a stream. The public getters all go through parameterList and answer null or 0 when no index
// can be made.
bool appendParsed(ParamIndex* index, const char* text, size_t len) {
    VqParamList* parsed = INTutil_parse_params(text, len);
    if (parsed == nullptr) return false;
    const bool ok = index->append(parsed->items, parsed->count);
    INTutil_free_params(parsed);
    return ok;
}

}  // namespace

ParamIndex* VqServletSessionImpl::parameterList() {
    if (origRq_->paramList != nullptr) return static_cast<ParamIndex*>(origRq_->paramList);
    ParamIndex* index = ParamIndex::create(sn_->pool);
    if (index == nullptr) return nullptr;
    // The query is the original request's, whereas getQueryString reads the current request's.
    const char* query = findValue("query", origRq_->reqpb);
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
    // The method must be exactly "POST". The type is compared over its 33 characters only,
    // ignoring case, so a trailing "; charset=UTF-8" is accepted.
    if (method != nullptr && std::strcmp(method, "POST") == 0 && type != nullptr &&
        strncasecmp(type, "application/x-www-form-urlencoded", 33) == 0) {
        const int length = getContentLength();
        // The body is read only for a plain length the server would have accepted: a client's
        // header alone never sizes the buffer.
        if (length >= 1 && static_cast<size_t>(length) <= INTconf_max_request_body()) {
            std::string body(static_cast<size_t>(length), '\0');
            // A body that ends early is not parsed, though the bytes read from it are gone.
            if (read(&body[0], length) == length) {
                appendParsed(index, body.data(), body.size());
                // The body is spent, so its length is removed from both requests; getContentLength
                // answers -1 from here on.
                removeAll("content-length", rq_->headers);
                removeAll("content-length", origRq_->headers);
            }
        } else if (findValue("content-length", origHeaders()) != nullptr && length != 0) {
            // Reached when the header is malformed or above the server's limit: "12x" parses to -1
            // and is logged, while a plain "0" is passed over silently.
            INTlog_ereport(VQ_LOG_WARN,
                           "form parameters of a request body with Content-Length \"%s\" were not "
                           "read",
                           findValue("content-length", origHeaders()));
        }
    }
    // The index is stored even when the body was skipped, so later calls do not try to read it
    // again.
    origRq_->paramList = index;
    return index;
}

const char* VqServletSessionImpl::getParameter(const char* name) {
    ParamIndex* index = name != nullptr ? parameterList() : nullptr;
    return index != nullptr ? index->first(name) : nullptr;
}

int VqServletSessionImpl::getParameterValues(const char* name, char**& out) {
    // Clearing out first gives the caller a null array with the count of 0 when there is no name
    // or index.
    out = nullptr;
    ParamIndex* index = name != nullptr ? parameterList() : nullptr;
    return index != nullptr ? index->values(name, out) : 0;
}

int VqServletSessionImpl::getAllParameterNames(char**& out) {
    out = nullptr;
    ParamIndex* index = parameterList();
    return index != nullptr ? index->names(out) : 0;
}
