// One request from arrival to the end of its response: the session and request records, the
// request body as input, and the response as output (direct or through the buffered stream).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host_internal.h"

namespace vqhost {

namespace {

// The table is indexed by the VQ_METHOD_ constants, so its order must follow theirs from
// VQ_METHOD_GET to VQ_METHOD_TRACE. The comparison is case-sensitive: "get" gives VQ_METHOD_OTHER.
int methodNumber(const std::string& m) {
    static const char* const kNames[] = {"",    "GET",    "HEAD",    "POST",
                                         "PUT", "DELETE", "OPTIONS", "TRACE"};
    for (int i = VQ_METHOD_GET; i <= VQ_METHOD_TRACE; ++i)
        if (m == kNames[i]) return i;
    return VQ_METHOD_OTHER;
}

// "content-type" -> "Content-Type": header names go out in their usual spelling.
std::string headerSpelling(const std::string& name) {
    std::string out = name;
    bool start = true;
    for (char& c : out) {
        c = start ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        start = c == '-';
    }
    return out;
}

}  // namespace

// Answers "" rather than null when there is no uri, so the result can go straight into a "%s" log
// format. The request itself must not be null.
const char* uriOf(VqRequest* rq) {
    const char* uri = rq->reqpb == nullptr ? nullptr : INTpblock_findval("uri", rq->reqpb);
    return uri != nullptr ? uri : "";
}

RequestState* stateOf(VqRequest* rq) {
    return rq == nullptr ? nullptr : static_cast<RequestState*>(rq->host);
}

SessionState* stateOf(VqSession* sn) {
    return sn == nullptr ? nullptr : static_cast<SessionState*>(sn->host);
}

// Builds a request for the client's target (parent null) or for one run inside another request. A
// target that is refused still gives a usable request, with *status set to 400, so that an error
// page can be sent for it; null comes back only when the record cannot be allocated. The result is
// released with freeRequest.
VqRequest* makeRequest(VqSession* sn, VqRequest* parent, const std::string& method,
                       const std::string& target, const std::string& protocol,
                       std::shared_ptr<VqVirtualServer> vs, int* status) {
    *status = 0;
    // The zeroed memory leaves the fields not set below at zero or null. It comes from calloc, so
    // freeRequest must give it back with free, while the RequestState made by new needs delete.
    VqRequest* rq = static_cast<VqRequest*>(std::calloc(1, sizeof(VqRequest)));
    if (rq == nullptr) return nullptr;
    RequestState* st = new RequestState;
    st->vs = std::move(vs);
    // 0 for the client's own request, 1 for one run inside it, 2 for one inside that.
    st->depth = parent == nullptr ? 0 : stateOf(parent)->depth + 1;
    rq->host = st;
    rq->vars = INTpblock_create(11);
    rq->reqpb = INTpblock_create(7);
    rq->headers = INTpblock_create(17);
    rq->srvhdrs = INTpblock_create(11);
    rq->orig_rq = parent == nullptr ? rq : parent->orig_rq;
    rq->status = 200;
    rq->method_num = methodNumber(method);
    if (parent != nullptr) {
        // A child takes over only the engine bit of its parent's attributes, and a copy of the
        // request headers, so changes to its headers leave the parent's alone.
        rq->attributes = VQ_RQ_ATTR_INTERNAL | (parent->attributes & VQ_RQ_ATTR_ENGINE);
        INTpblock_copy(parent->headers, rq->headers);
    }

    size_t q = target.find('?');
    // The target is split before it is decoded, so an escaped question mark stays in the path:
    // "/a%3Fb?x=1" gives the path "/a?b" and the query "x=1", which is kept undecoded. Without a
    // '?', q is npos and substr takes the whole target.
    std::string path = target.substr(0, q);
    std::string decoded = path;
    // Decoding works in place and returns the new length: "/a%20b" shrinks from 6 bytes to the 4
    // of "/a b", and resize cuts off the leftover tail.
    decoded.resize(INTutil_uri_unescape(&decoded[0], decoded.size()));
    // A NUL would cut the path short where C code reads it; such a request never reaches a
    // directive.
    bool bad = decoded.find('\0') != std::string::npos || INTutil_uri_is_evil(decoded.c_str());
    if (bad) *status = 400;
    INTpblock_nvinsert("method", method.c_str(), rq->reqpb);
    // A refused path is replaced by "/" here and in ppath, so code that reads either one still
    // finds a harmless path; clf-request keeps the target as it was received.
    INTpblock_nvinsert("uri", bad ? "/" : decoded.c_str(), rq->reqpb);
    INTpblock_nvinsert("protocol", protocol.c_str(), rq->reqpb);
    if (q != std::string::npos)
        INTpblock_nvinsert("query", target.substr(q + 1).c_str(), rq->reqpb);
    std::string line = method + " " + target + " " + protocol;
    INTpblock_nvinsert("clf-request", line.c_str(), rq->reqpb);
    INTpblock_nvinsert("ppath", bad ? "/" : decoded.c_str(), rq->vars);
    const SessionState* session = stateOf(sn);
    if (session != nullptr && !session->clientCertificate.empty())
        INTpblock_nvinsert("auth-cert", session->clientCertificate.c_str(), rq->vars);
    return rq;
}

// The state is reached through rq->host, so it must be deleted before the record is freed. Null is
// accepted because Exchange holds a null request when makeRequest fails.
void freeRequest(VqRequest* rq) {
    if (rq == nullptr) return;
    INTpblock_free(rq->vars);
    INTpblock_free(rq->reqpb);
    INTpblock_free(rq->headers);
    INTpblock_free(rq->srvhdrs);
    delete stateOf(rq);
    std::free(rq);
}

namespace {

// Takes a snapshot of the status, reason and headers as they stand now; later changes to the
// request do not reach it. A status that is not final is also corrected in the request itself.
ResponseHead headOf(VqRequest* rq) {
    ResponseHead head;
    RequestState* st = stateOf(rq);
    // Whatever the including request writes after an included file follows it in the body.
    const bool included = st != nullptr && st->included;
    // This walks the hash buckets in turn, so headers go out in bucket order rather than in the
    // order they were set, and a name entered twice gives two headers.
    for (int i = 0; i < rq->srvhdrs->hsize; ++i)
        for (VqPbEntry* e = rq->srvhdrs->ht[i]; e != nullptr; e = e->next) {
            std::string name = e->param->name;
            // Content-Length is taken out of the list and travels as head.length. "12" sets 12,
            // while "12x", "-1" and an empty value leave the length unset; the header is dropped
            // in each case.
            if (strcasecmp(name.c_str(), "content-length") == 0) {
                char* end = nullptr;
                long long v = std::strtoll(e->param->value, &end, 10);
                if (!included && end != e->param->value && *end == '\0' && v >= 0) head.length = v;
                continue;
            }
            head.headers.emplace_back(headerSpelling(name), e->param->value);
        }
    // Only a final status ends a response; the status word may have been written directly.
    if (!isFinalStatus(rq->status)) {
        INTlog_ereport(VQ_LOG_FAILURE, "status %d of %s is not a final status; 500 is sent",
                       rq->status, uriOf(rq));
        rq->status = 500;
        // The reason belonged to the refused status; clearing it lets the standard phrase for 500
        // be used below.
        if (st != nullptr) st->reason.clear();
    }
    head.status = rq->status;
    head.reason = st != nullptr && !st->reason.empty() ? st->reason : reasonPhrase(rq->status);
    return head;
}

}  // namespace

// Sends the head once; later calls only tell whether the output still accepts data. The flag is
// set before sending, so a failed attempt is not repeated but remembered in gone.
bool SessionState::commit() {
    if (committed) return !gone;
    committed = true;
    // A head kept by release() comes first, then that of the request that started the response,
    // and the current request's only when none did.
    ResponseHead h = endedStarterHead != nullptr ? std::move(*endedStarterHead)
                                                 : headOf(starter != nullptr ? starter : current);
    endedStarterHead.reset();
    noBody = head || h.status == 204 || h.status == 304;
    if (!out->commitHeaders(h.status, h.reason, h.headers, h.length)) gone = true;
    return !gone;
}

// Called when a child request ends. If it started the response but the head has not gone out, its
// head is saved before the child's record goes away. When A includes B and B includes C, and C
// starts the response, C's head is saved as C ends, and B's end only moves starter on to A.
void SessionState::release(VqRequest* child, VqRequest* parent) {
    if (child != starter) return;
    // A head kept from a deeper request that started the response stays the one that goes.
    if (!committed && endedStarterHead == nullptr)
        endedStarterHead = std::make_unique<ResponseHead>(headOf(child));
    starter = parent;
}

// A whole file can go only as the complete response: once anything has started or is buffered, its
// length would no longer be the body's. HEAD is excluded because the file would be sent as a body.
bool SessionState::canSendFile(VqRequest* rq) const {
    return !started && !head && rq == current && buffer.empty();
}

// The caller must have checked canSendFile first, as nothing is checked here. Setting the flags up
// front makes later writes fail and leaves finish() no head to send. The length sent is size,
// whatever content-length the request's headers hold.
int SessionState::sendFile(VqRequest* rq, int fd, long long size) {
    started = committed = fileSent = true;
    starter = rq;
    ResponseHead h = headOf(rq);
    if (!out->commitFile(h.status, h.reason, h.headers, fd, size)) gone = true;
    return gone ? VQ_REQ_ABORTED : VQ_REQ_PROCEED;
}

// Sends the head and then copies the file through a buffer. It takes over fd and closes it on each
// path, even when the head could not be sent.
bool ResponseOutput::commitFile(int status, const std::string& reason, const HeaderList& headers,
                                int fd, long long size) {
    bool ok = commitHeaders(status, reason, headers, size);
    char buf[65536];
    for (long long left = size; ok && left > 0;) {
        // Each read is capped by what is left, so a file that has grown does not overrun the
        // announced length: 150000 bytes take at least three reads, of 65536, 65536 and 18928.
        ssize_t n = read(fd, buf, size_t(std::min<long long>(left, sizeof buf)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ok = writeBody(buf, size_t(n));
        left -= n;
    }
    close(fd);
    return ok;
}

// The first caller becomes the starter, whose headers are sent; later calls change nothing.
// Unbuffered, the head goes out at once; buffered, it waits for a flush, so headers can still
// change.
int SessionState::startResponse(VqRequest* rq) {
    if (started) return gone ? VQ_REQ_ABORTED : VQ_REQ_PROCEED;
    started = true;
    starter = rq;
    if (!buffered && !commit()) return VQ_REQ_ABORTED;
    return VQ_REQ_PROCEED;
}

// Starts the response if nobody has, so even an empty one gets its head. The head must precede the
// buffered bytes, which are discarded when the response carries no body.
bool SessionState::flush() {
    if (!started) startResponse(current);
    if (!commit()) return false;
    if (!buffer.empty() && !noBody && !out->writeBody(buffer.data(), buffer.size())) gone = true;
    buffer.clear();
    return !gone;
}

// Answers the number of bytes accepted, or VQ_IO_ERROR. Bytes for a response without a body are
// accepted and counted but not sent, so a handler need not treat HEAD differently.
int SessionState::write(const char* data, size_t size) {
    // Nothing can follow a whole file: its length went out with the headers.
    if (gone || fileSent) return VQ_IO_ERROR;
    if (!started) startResponse(current);
    written += int64_t(size);
    if (buffered) {
        buffer.append(data, size);
        // The buffer may pass its size, since a write is not split: with a size of 8192, writes of
        // 5000 and 4000 bytes are flushed together as 9000.
        if (buffer.size() >= bufferSize && !flush()) return VQ_IO_ERROR;
        return int(size);
    }
    if (!commit()) return VQ_IO_ERROR;
    if (noBody || size == 0) return int(size);
    if (!out->writeBody(data, size)) {
        gone = true;
        return VQ_IO_ERROR;
    }
    return int(size);
}

void SessionState::finish() {
    flush();
    buffered = false;
    out->finish();
}

void SessionState::fail() {
    flush();
    buffered = false;
    out->fail();
}

// sn_ and netbuf_ keep raw pointers to members of this object, so it must stay at one address for
// as long as they are used.
Exchange::Exchange(std::shared_ptr<VqVirtualServer> vs, ExchangeInput input,
                   std::shared_ptr<ResponseOutput> out)
    : input_(std::move(input)) {
    state_.out = std::move(out);
    state_.vs = std::move(vs);
    // Only the body is moved out of input_; prepare() still reads the method, target, headers and
    // flags from there.
    state_.body = std::move(input_.body);
    state_.head = input_.method == "HEAD";
    sn_.client = INTpblock_create(5);
    INTpblock_nvinsert("ip", input_.clientIp.c_str(), sn_.client);
    // The presence of "keysize" is what marks the session as encrypted: INThttp_uri2url_dynamic
    // chooses https by it.
    if (input_.keySize > 0) {
        INTpblock_nvinsert("keysize", std::to_string(input_.keySize).c_str(), sn_.client);
        INTpblock_nvinsert("secret-keysize", std::to_string(input_.secretKeySize).c_str(),
                           sn_.client);
    }
    sn_.clientCert = input_.peerCertificate.get();
    state_.clientCertificate = certificateBase64(input_.peerCertificate.get());
    netbuf_.source = &state_;
    netbuf_.rdtimeout = 30;
    sn_.inbuf = &netbuf_;
    // The handle is not a real socket but this session's state in disguise; INTnet_write casts it
    // back.
    sn_.csd = reinterpret_cast<VqSocket*>(&state_);
    sn_.pool = new VqPool;
    sn_.localPort = input_.localPort;
    sn_.localAddr = input_.localAddr;
    sn_.host = &state_;
}

Exchange::~Exchange() {
    freeRequest(rq_);
    INTpblock_free(sn_.client);
    delete sn_.pool;
}

// Does its work once and then repeats the answer, so nameTrans() followed by serve() uses the same
// request. False means that a response has already been sent and finished, so no directive may
// run.
bool Exchange::prepare() {
    if (prepared_) return ok_;
    prepared_ = true;
    int status = 0;
    rq_ = makeRequest(&sn_, nullptr, input_.method, input_.target, input_.protocol, state_.vs,
                      &status);
    if (rq_ == nullptr) {
        // With no request record there is nothing to build an error page from, so a bare 500 goes
        // directly to the output.
        state_.out->commitHeaders(500, reasonPhrase(500), {}, 0);
        state_.out->finish();
        return false;
    }
    state_.current = rq_;
    for (auto& h : input_.headers) {
        std::string name = h.first;
        // Names are stored in lower case, which lookups such as "host" rely on.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Repeated headers are joined into one value, as HTTP allows for list headers.
        VqParam* p = INTpblock_fr(name.c_str(), rq_->headers, 0);
        if (p == nullptr) {
            INTpblock_nvinsert(name.c_str(), h.second.c_str(), rq_->headers);
        } else {
            // Two Accept headers "a" and "b" become "a, b"; cookies are joined with "; ", the
            // separator used within a Cookie header.
            std::string joined =
                std::string(p->value) + (name == "cookie" ? "; " : ", ") + h.second;
            pblock_nvreplace(name.c_str(), joined.c_str(), rq_->headers);
        }
    }
    rq_->ssiBlock = input_.ssiBlock;
    rq_->ssiInitBlock = input_.ssiInitBlock;
    rq_->extraParams = input_.extraParams;
    // The later checks win: a malformed request answers 400 even if its body was also too large or
    // no virtual server was found.
    if (state_.vs == nullptr) status = 500;
    if (input_.bodyTooLarge) status = 413;
    if (input_.malformed) status = 400;
    if (status != 0) {
        rq_->status = int16_t(status);
        sendHostErrorPage(&sn_, rq_);
        state_.finish();
        return false;
    }
    ok_ = true;
    return true;
}

int Exchange::nameTrans() {
    if (!prepare()) return VQ_REQ_ABORTED;
    return runNameTrans(&sn_, rq_);
}

int Exchange::serve() {
    if (!prepare()) return VQ_REQ_ABORTED;
    int result = runRoad(&sn_, rq_);
    finishRequest(&sn_, rq_, result);
    return result;
}

}  // namespace vqhost

using vqhost::SessionState;

// Reads from one source per call, the grabbed buffer first and then the body, so a short count is
// not the end: with 3 buffered bytes, a request for 10 returns 3 and the next call goes on in the
// body. Only VQ_IO_EOF marks the end.
extern "C" int INTnetbuf_getbytes(VqNetbuf* buf, char* buffer, int size) {
    if (buf == nullptr || buffer == nullptr || size <= 0) return VQ_IO_ERROR;
    if (buf->inbuf != nullptr && buf->pos < buf->cursize) {
        int n = std::min(size, buf->cursize - buf->pos);
        std::memcpy(buffer, buf->inbuf + buf->pos, size_t(n));
        buf->pos += n;
        return n;
    }
    SessionState* st = static_cast<SessionState*>(buf->source);
    if (st == nullptr) return VQ_IO_ERROR;
    if (st->bodyPos >= st->body.size()) return VQ_IO_EOF;
    size_t n = std::min(size_t(size), st->body.size() - st->bodyPos);
    std::memcpy(buffer, st->body.data() + st->bodyPos, n);
    st->bodyPos += n;
    return int(n);
}

// Refills the buffer with up to size bytes and answers how many it holds. With 4 unread bytes and
// a size of 10, it takes 6 from the body; if more than size are unread, they are all kept and the
// body is untouched. The bytes stay valid until the next grab.
extern "C" int INTnetbuf_grab(VqNetbuf* buf, int size) {
    if (buf == nullptr || size <= 0) return VQ_IO_ERROR;
    SessionState* st = static_cast<SessionState*>(buf->source);
    if (st == nullptr) return VQ_IO_ERROR;
    std::vector<unsigned char> next;
    // Bytes a short INTnetbuf_getbytes left in the buffer come first, so nothing is skipped.
    if (buf->inbuf != nullptr && buf->pos < buf->cursize)
        next.assign(buf->inbuf + buf->pos, buf->inbuf + buf->cursize);
    if (next.size() < size_t(size) && st->bodyPos < st->body.size()) {
        size_t n = std::min(size_t(size) - next.size(), st->body.size() - st->bodyPos);
        next.insert(next.end(), st->body.begin() + long(st->bodyPos),
                    st->body.begin() + long(st->bodyPos + n));
        st->bodyPos += n;
    }
    // The new content is built apart and swapped in last, because buf->inbuf may still point into
    // the old grabbed bytes copied above.
    st->grabbed.swap(next);
    // The grabbed bytes are the caller's now: they count as read.
    buf->inbuf = st->grabbed.data();
    buf->cursize = int(st->grabbed.size());
    buf->pos = buf->cursize;
    buf->maxsize = buf->cursize;
    return st->grabbed.empty() ? VQ_IO_EOF : buf->cursize;
}

// A length of 0 is allowed, even with a null buffer; unbuffered, it still sends the response head.
extern "C" int INTnet_write(VqSocket* csd, const void* buf, int len) {
    if (csd == nullptr || len < 0 || (buf == nullptr && len > 0)) return VQ_IO_ERROR;
    return reinterpret_cast<SessionState*>(csd)->write(static_cast<const char*>(buf), size_t(len));
}

extern "C" void INThttp_status(VqSession*, VqRequest* rq, int status, const char* reason) {
    if (rq == nullptr) return;
    // Checked before it goes into the 16-bit status word, so the log names the value given.
    if (!vqhost::isFinalStatus(status)) {
        INTlog_ereport(VQ_LOG_FAILURE, "status %d set for %s is not a final status; 500 is sent",
                       status, vqhost::uriOf(rq));
        status = 500;
        reason = nullptr;
    }
    // A null reason clears any earlier one, so headOf falls back to the standard phrase for the
    // new status.
    rq->status = int16_t(status);
    if (vqhost::RequestState* st = vqhost::stateOf(rq))
        st->reason = reason == nullptr ? "" : reason;
}

extern "C" int INThttp_start_response(VqSession* sn, VqRequest* rq) {
    SessionState* st = vqhost::stateOf(sn);
    if (st == nullptr || rq == nullptr) return VQ_REQ_ABORTED;
    return st->startResponse(rq);
}

// Answers 1 as soon as the response is started, even while its head is held back by the buffer;
// VQ_STREAM_IS_COMMITTED tells whether the head has gone.
extern "C" int INThttp_response_started(VqSession* sn) {
    SessionState* st = vqhost::stateOf(sn);
    return st != nullptr && st->started ? 1 : 0;
}

// There is one buffer per session, so a second push before the pop is refused.
extern "C" int INTbuffered_stream_push(VqSession* sn, VqRequest*, int size) {
    SessionState* st = vqhost::stateOf(sn);
    if (st == nullptr || size <= 0 || st->buffered) return -1;
    st->buffered = true;
    st->bufferSize = size_t(size);
    return 0;
}

extern "C" int INTbuffered_stream_pop(VqSession* sn, VqRequest*) {
    SessionState* st = vqhost::stateOf(sn);
    if (st == nullptr || !st->buffered) return -1;
    // Nothing written yet: the response stays open, so the road can still answer an error
    // status with an error page.
    if (!st->started && st->buffer.empty()) {
        st->buffered = false;
        return 0;
    }
    // A response that was started but has an empty buffer, as after a reset, also comes here and
    // gets its head sent.
    bool ok = st->flush();
    st->buffered = false;
    return ok ? 0 : -1;
}

// Answers 0 or -1, except that VQ_STREAM_IS_COMMITTED answers 1 or 0. Values pass through arg as
// an int, but VQ_STREAM_GET_WRITTEN needs room for an int64_t.
extern "C" int INTbuffered_stream_control(VqSession* sn, VqRequest*, int control, void* arg) {
    SessionState* st = vqhost::stateOf(sn);
    if (st == nullptr || !st->buffered) return -1;
    switch (control) {
        case VQ_STREAM_FLUSH:
            return st->flush() ? 0 : -1;
        case VQ_STREAM_RESET:
            // Once the head is out, earlier output may have followed it and cannot be taken back.
            // A reset drops only the buffered bytes and their count; status, headers and starter
            // stay.
            if (st->committed) return -1;
            st->written -= int64_t(st->buffer.size());
            st->buffer.clear();
            return 0;
        case VQ_STREAM_GET_SIZE:
            if (arg == nullptr) return -1;
            *static_cast<int*>(arg) = int(st->bufferSize);
            return 0;
        case VQ_STREAM_SET_SIZE:
            if (arg == nullptr || *static_cast<int*>(arg) <= 0 || !st->buffer.empty()) return -1;
            st->bufferSize = size_t(*static_cast<int*>(arg));
            return 0;
        case VQ_STREAM_IS_COMMITTED:
            return st->committed ? 1 : 0;
        case VQ_STREAM_GET_PENDING:
            if (arg == nullptr) return -1;
            *static_cast<int*>(arg) = int(st->buffer.size());
            return 0;
        case VQ_STREAM_GET_WRITTEN:
            if (arg == nullptr) return -1;
            *static_cast<int64_t*>(arg) = st->written;
            return 0;
        default:
            return -1;
    }
}

// A Host header fit to stand in an absolute URL: a name or address and an optional port.
static bool usableHost(const char* host) {
    if (host == nullptr || *host == '\0') return false;
    // Characters such as '/', '@' and blanks are refused, since they would change where the URL's
    // host part ends.
    for (const char* c = host; *c != '\0'; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && std::strchr(".-:[]_", *c) == nullptr)
            return false;
    return true;
}

// Returns a string from strdup, which the caller must free. Prefix and suffix are appended as they
// are, with no '/' added, so the prefix has to bring its own: "/a/" and "b" give a path of "/a/b".
extern "C" char* INThttp_uri2url_dynamic(const char* prefix, const char* suffix, VqSession* sn,
                                         VqRequest* rq) {
    const char* hostHeader = rq == nullptr ? nullptr : INTpblock_findval("host", rq->headers);
    std::string authority;
    if (usableHost(hostHeader)) {
        authority = hostHeader;
    } else {
        // Without a usable Host header, the configured server name is used with the session's
        // port, or with the configured port when the session has none.
        int port = sn != nullptr && sn->localPort != 0 ? sn->localPort : INTconf_server_port();
        authority = std::string(INTconf_server_name()) + ":" + std::to_string(port);
    }
    bool secure = sn != nullptr && sn->client != nullptr &&
                  INTpblock_findval("keysize", sn->client) != nullptr;
    std::string url = std::string(secure ? "https://" : "http://") + authority +
                      (prefix == nullptr ? "" : prefix) + (suffix == nullptr ? "" : suffix);
    return strdup(url.c_str());
}

// Adds to the request's trace in call order; a null key is stored as "".
extern "C" void INTrequest_trace_point(VqRequest* rq, const char* name, const char* key) {
    vqhost::RequestState* st = vqhost::stateOf(rq);
    if (st == nullptr || name == nullptr) return;
    st->trace.emplace_back(name, key == nullptr ? "" : key);
}
