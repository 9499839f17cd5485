// The servlet session's response: internal requests, the status, the start of the response, body
// writes, the original request's status and URI, and the host's buffered output stream.
#include <climits>
#include <cstring>

#include "vq_servlet_session_blocks.h"
#include "vq_servlet_session_impl.h"

using servletplugin::findValue;

// Any result other than VQ_REQ_ABORTED, VQ_REQ_NOACTION included, counts as served and gives 1.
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

// Records the status on the original request, even when the session is handling an internal one.
// Setting statusSet_ keeps write() from later replacing this status with its default 200.
void VqServletSessionImpl::setStatus(int status, const char* message, const char* description) {
    statusSet_ = 1;
    const char* type = findValue("content-type", origRq_->srvhdrs);
    // A content type starting with the seven characters "pellam-" is taken out of the response
    // headers and freed, while any other type stays.
    if (type != nullptr && std::strncmp(type, "pellam-", 7) == 0)
        INTparam_free(INTpblock_fr("content-type", origRq_->srvhdrs, 1));
    // A null description, which the two-argument overload passes, leaves an earlier "vq-errordesc"
    // in place.
    if (description != nullptr) pblock_nvreplace("vq-errordesc", description, origRq_->vars);
    INTprepare_vqapi_thread();
    INThttp_status(sn_, origRq_, status, message);
}

int VqServletSessionImpl::startResponse() {
    INTprepare_vqapi_thread();
    return INThttp_start_response(sn_, origRq_) == VQ_REQ_ABORTED ? 0 : 1;
}

// A null buffer or zero length returns before the status is touched, so an empty write does not
// fix the status at 200. Otherwise the first write without a status sets 200 on the original
// request.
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
    return findValue("status", origRq_->srvhdrs);
}
const char* VqServletSessionImpl::getOrigReqUri() {
    return findValue("uri", origRq_->reqpb);
}

// The built URL is released here, so callers get the pool copy, which has to be made before the
// free.
const char* VqServletSessionImpl::getLocation(const char* uri) {
    INTprepare_vqapi_thread();
    char* url = INThttp_uri2url_dynamic(uri, "", sn_, rq_);
    const char* copy = copyToPool(url, "getLocation");
    INTsystem_free(url);
    return copy;
}

// Answers 1 when size more bytes fit beside those pending: with a buffer of 8192 and 8000 pending,
// 192 fits and 193 does not. If either query fails the answer is 0.
int VqServletSessionImpl::ostream_canWrite(unsigned size) {
    int room = 0, pending = 0;
    if (INTbuffered_stream_control(sn_, rq_, VQ_STREAM_GET_SIZE, &room) != 0) return 0;
    if (INTbuffered_stream_control(sn_, rq_, VQ_STREAM_GET_PENDING, &pending) != 0) return 0;
    return pending + static_cast<long>(size) <= room ? 1 : 0;
}

int VqServletSessionImpl::ostream_wasFlushed() {
    // Only a result of exactly 1 means committed; any other value, an error code included, reads
    // as not flushed.
    return INTbuffered_stream_control(sn_, rq_, VQ_STREAM_IS_COMMITTED, nullptr) == 1 ? 1 : 0;
}

void VqServletSessionImpl::ostream_reset() {
    INTbuffered_stream_control(sn_, rq_, VQ_STREAM_RESET, nullptr);
}

void VqServletSessionImpl::ostream_flush() {
    INTbuffered_stream_control(sn_, rq_, VQ_STREAM_FLUSH, nullptr);
}

// A failed query also gives 0, so callers cannot tell it from a buffer of size 0.
int VqServletSessionImpl::ostream_getSize() {
    int size = 0;
    return INTbuffered_stream_control(sn_, rq_, VQ_STREAM_GET_SIZE, &size) == 0 ? size : 0;
}

void VqServletSessionImpl::ostream_setSize(unsigned size) {
    // The control call takes an int, so larger sizes are capped: 3000000000 becomes INT_MAX
    // instead of turning negative.
    int value = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    INTbuffered_stream_control(sn_, rq_, VQ_STREAM_SET_SIZE, &value);
}

// The stand-in's buffered stream has no flush timer: the buffer goes out when full or at the end.
void VqServletSessionImpl::ostream_setFlushTimer(unsigned) {}
