// The servlet session's headers: the request's headers as the client sent them (on the original
// request) and the response headers the servlet reads, sets and adds. Header names are looked up
// in lower case, as the server stores them.
#include <strings.h>

#include "vq_servlet_session_blocks.h"
#include "vq_servlet_session_impl.h"

using servletplugin::findValue;

// Looks up, lists and changes headers in two blocks of the original request: headers for what came
// in, srvhdrs for what goes out. Single names are lower-cased into a stack buffer first, so a name
// beyond 2047 characters is cut there. The listing methods walk the hash table and hand out
// pointers to the stored strings, not copies, so those last only as long as their entries.
const char* VqServletSessionImpl::getHeader(const char* name) {
    if (name == nullptr) return nullptr;
    char lower[kNameRoom];
    return findValue(cvt2lower(name, lower, kNameRoom), origHeaders());
}

const char* VqServletSessionImpl::getResponseHeader(const char* name) {
    if (name == nullptr || origRq_ == nullptr) return nullptr;
    char lower[kNameRoom];
    return findValue(cvt2lower(name, lower, kNameRoom), origRq_->srvhdrs);
}

int VqServletSessionImpl::getAllHeaderNames(char** out, const unsigned room) {
    const VqPblock* pb = origHeaders();
    if (pb == nullptr) return 0;
    unsigned n = 0;
    // Names come in bucket order, and a header stored twice is listed twice. With a null out the
    // entries are only counted, still up to room.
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
            // Walking the whole table finds each value of a repeated header: two "set-cookie"
            // entries give 2.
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
    // With a null value nothing is inserted, which makes the call a removal.
    if (value != nullptr) INTpblock_nvinsert(lower, value, origRq_->srvhdrs);
}

void VqServletSessionImpl::addHeader(const char* name, const char* value) {
    if (name == nullptr || value == nullptr || origRq_ == nullptr) return;
    char lower[kNameRoom];
    // Nothing is removed first, so values already stored under the name stay beside the new one.
    INTpblock_nvinsert(cvt2lower(name, lower, kNameRoom), value, origRq_->srvhdrs);
}
