// HTTP/1.1 on the listening socket. Plain text is served by the server's own event loop
// (plain_engine.cpp): the acceptor hands each connection to it at once, and a connection costs a
// record and a descriptor while it waits for a request. TLS goes through libmicrohttpd: the
// acceptor holds each new connection until its first byte, then hands it to the library, which
// gives it a thread of its own (small stacks). That thread runs the handshake, parses the request
// and reads its body, hands the request to the worker pool and waits for the worker's status and
// headers; the response then streams back through a content reader fed by the worker (its bytes
// waiting in an answer queue), or goes out as a whole file that the library sends by itself;
// either way the worker never waits for a slow client. Connections are never suspended: the
// library drops a suspended connection whose client has closed its sending side (RFC 9112 lets a
// client do that once its request is sent), and with epoll it kept the sockets of clients gone
// mid-request until the time-out.
#include "listener.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <set>
#include <unordered_map>

#include "acceptor.h"
#include "answer_queue.h"
#include "host_internal.h"
#include "plain_engine.h"
#include "request_rules.h"
#include "vqtp.h"

namespace vqhost {

namespace {

// How long a stop lets requests in service finish.
constexpr auto kStopGrace = std::chrono::seconds(30);
// Threads of the plain-text listener's event loop.
constexpr unsigned kPlainLoops = 1;
// Descriptors kept from the connections for the files, logs and plug-ins of the process.
constexpr rlim_t kReservedDescriptors = 128;
// A connection's thread runs the library's parser, TLS and the server's own answers, never a
// plug-in; the sanitizers' frames are larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kConnectionStack = size_t(1) << 20;
#else
constexpr size_t kConnectionStack = size_t(256) << 10;
#endif
// TLS 1.2 and 1.3 only (1.0 and 1.1 are not to be negotiated at all), with the current
// "intermediate" profile's suites: for 1.2 ECDHE with AES-GCM or ChaCha20-Poly1305, the groups
// X25519, P-256 and P-384. The README names this string; keep the two alike.
constexpr char kTlsPriorities[] =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:"
    "+CHACHA20-POLY1305:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:-GROUP-ALL:+GROUP-X25519:"
    "+GROUP-SECP256R1:+GROUP-SECP384R1";

struct Connection;

// Where a connection stands between its requests.
enum class Phase {
    kHeader,   // its request header is being read
    kRequest,  // its request is being read or answered
    kBetween   // an answer went; it may send the next request
};

// One client socket from its hand-over to its close.
struct Socket {
    MHD_socket fd = MHD_INVALID_SOCKET;
    Phase phase = Phase::kHeader;
    // The first byte of the header being read (epoch: none seen yet), and the bytes received
    // when the last answer ended, which tell when the next header begins.
    SteadyClock::time_point headerStart;
    uint64_t receivedBefore = 0;
    bool timedOut = false;   // answered 408 by the listener: no request of it is served
    bool inService = false;  // a request on it is being answered
    // The request a worker answers, which the connection's thread may be waiting on.
    std::shared_ptr<Connection> served;
    CheckedPeer peer;  // used by the thread that reads the connection's requests only
};

// One request on a connection, shared by the connection's thread and the worker serving it.
struct Connection : ResponseOutput {
    std::mutex m;
    std::condition_variable changed;  // the worker gave headers or output, or ended
    MHD_Connection* conn = nullptr;
    Socket* socket = nullptr;
    // Where the library keeps the request target (only compared, never read).
    uintptr_t targetAddress = 0;
    bool closed = false;   // the connection ended, or a stop gave up waiting for the worker
    bool running = false;  // a worker has begun the request
    bool finished = false;
    bool failed = false;  // the answer cannot be completed: it is never framed as whole
    bool headersReady = false;
    bool submitted = false;
    bool headersSeen = false;
    int status = 200;
    HeaderList headers;
    long long length = -1;
    int fileFd = -1;  // a whole-file response, handed to the library when it is queued
    AnswerQueue queued;
    ExchangeInput input;

    ~Connection() override {
        if (fileFd >= 0) close(fileFd);
    }

    // Caller holds m.
    void wake() { changed.notify_all(); }

    // Caller holds m.
    void end() {
        closed = true;
        changed.notify_all();
    }

    // Caller holds m. The connection's thread queues the response once it is woken.
    bool commitLocked(int st, const HeaderList& hs, long long len) {
        status = st;
        headers = hs;
        length = len;
        headersReady = true;
        wake();
        return !closed;
    }

    bool commitHeaders(int st, const std::string&, const HeaderList& hs, long long len) override {
        std::lock_guard<std::mutex> guard(m);
        return commitLocked(st, hs, len);
    }

    bool commitFile(int st, const std::string&, const HeaderList& hs, int fd,
                    long long size) override {
        std::lock_guard<std::mutex> guard(m);
        fileFd = fd;
        finished = true;
        return commitLocked(st, hs, size);
    }

    bool writeBody(const char* data, size_t size) override {
        std::lock_guard<std::mutex> guard(m);
        if (closed || failed) return false;
        std::string why;
        if (!queued.append(data, size, why)) {
            INTlog_ereport(VQ_LOG_FAILURE, "the answer to %s is cut short: %s",
                           input.target.c_str(), why.c_str());
            failed = finished = true;
        }
        wake();
        return !failed;
    }

    void finish() override {
        std::lock_guard<std::mutex> guard(m);
        finished = true;
        wake();
    }

    void fail() override {
        std::lock_guard<std::mutex> guard(m);
        failed = finished = true;
        wake();
    }
};

struct Holder {
    std::shared_ptr<Connection> c;
};

struct Job {
    std::shared_ptr<Connection> c;
    std::unique_ptr<Exchange> exchange;
};

void runJob(void* raw) {
    std::unique_ptr<Job> job(static_cast<Job*>(raw));
    {
        // A request whose connection is gone (a stop dropped it from the queue) is not begun.
        std::lock_guard<std::mutex> guard(job->c->m);
        if (job->c->closed) return;
        job->c->running = true;
    }
    job->exchange->serve();
}

// Runs on the connection's own thread, which may wait here for the worker's next output.
ssize_t readContent(void* cls, uint64_t, char* buf, size_t max) {
    Connection* c = static_cast<Holder*>(cls)->c.get();
    std::unique_lock<std::mutex> guard(c->m);
    c->changed.wait(guard, [c] { return !c->queued.empty() || c->finished || c->closed; });
    if (!c->queued.empty()) {
        ssize_t n = c->queued.take(buf, max);
        if (n > 0) return n;
        INTlog_ereport(VQ_LOG_FAILURE,
                       "the answer to %s is cut short: cannot read its temporary "
                       "file: %s",
                       c->input.target.c_str(), strerror(errno));
        c->failed = true;
    }
    // A failed answer ends its connection without its last chunk, or short of its length.
    return c->finished && !c->failed ? MHD_CONTENT_READER_END_OF_STREAM
                                     : MHD_CONTENT_READER_END_WITH_ERROR;
}

void releaseReader(void* cls) {
    delete static_cast<Holder*>(cls);
}

// A response to HEAD or a 304 of unknown length, which ends at its header section: the library
// would still end it with an empty chunk (it frames 1xx and 204 right by itself).
bool endsAtItsHead(const Connection& c) {
    return c.length < 0 && (c.input.method == "HEAD" || c.status == 304);
}

// The response's reader holds the connection record until MHD lets the response go.
MHD_Result queueWithOwner(const std::shared_ptr<Connection>& c) {
    MHD_Response* resp = nullptr;
    if (c->fileFd >= 0) {
        // The library owns the descriptor from here on.
        resp = MHD_create_response_from_fd64(uint64_t(c->length), c->fileFd);
        if (resp != nullptr) c->fileFd = -1;
    } else {
        Holder* keep = new Holder{c};
        resp = MHD_create_response_from_callback(
            c->length >= 0 ? uint64_t(c->length) : MHD_SIZE_UNKNOWN, 64 * 1024, readContent, keep,
            releaseReader);
        if (resp == nullptr) delete keep;
    }
    if (resp == nullptr) return MHD_NO;
    // Such a response goes out without framing; the connection closes after it.
    if (endsAtItsHead(*c))
        MHD_set_response_options(resp, MHD_RF_HTTP_1_0_COMPATIBLE_STRICT, MHD_RO_END);
    for (auto& h : c->headers) MHD_add_response_header(resp, h.first.c_str(), h.second.c_str());
    MHD_Result r = MHD_queue_response(c->conn, unsigned(c->status), resp);
    MHD_destroy_response(resp);
    return r;
}

}  // namespace

struct Listener::Impl {
    MHD_Daemon* daemon = nullptr;
    std::unique_ptr<PlainEngine> plain;  // the plain-text listener's own loops
    ListenerSettings settings;
    TlsSettings tls;
    int port = 0;
    Acceptor acceptor;
    unsigned sweeps = 0;  // on the acceptor's thread only
    std::mutex m;         // guards what follows
    std::condition_variable idle;
    std::set<Socket*> sockets;
    // Connections handed to the library whose start it has not yet told, by descriptor.
    std::unordered_map<int, Socket*> arriving;
    int inService = 0;
    bool stopping = false;
    bool abandoning = false;  // the stop's grace is over: nothing more is waited for

    // From here on the socket's request is answered: a stop waits for it.
    void enterService(Socket* s) {
        std::lock_guard<std::mutex> guard(m);
        if (s == nullptr || s->inService) return;
        s->inService = true;
        ++inService;
    }
    // The same for a request handed to a worker, which the socket's thread waits on; false when
    // a stop no longer waits for anything.
    bool enterService(Socket* s, const std::shared_ptr<Connection>& c) {
        std::lock_guard<std::mutex> guard(m);
        if (abandoning) return false;
        if (s == nullptr) return true;
        s->served = c;
        if (!s->inService) ++inService;
        s->inService = true;
        return true;
    }
    void leaveService(Socket* s) {
        std::lock_guard<std::mutex> guard(m);
        if (s == nullptr) return;
        s->served.reset();
        if (!s->inService) return;
        s->inService = false;
        if (--inService == 0) idle.notify_all();
    }
    bool isStopping() {
        std::lock_guard<std::mutex> guard(m);
        return stopping;
    }
    void handOver(int fd, const sockaddr_in& peer, SteadyClock::time_point firstByte);
    std::string startPlain(int listenFd, const AcceptorSettings& front);
    void sweep(SteadyClock::time_point now);
};

namespace {

Socket* socketOf(MHD_Connection* conn) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(conn, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info == nullptr ? nullptr : static_cast<Socket*>(info->socket_context);
}

void onConnection(void* cls, MHD_Connection* conn, void** socketContext,
                  MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<Listener::Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CONNECTION_FD);
        std::lock_guard<std::mutex> guard(impl->m);
        auto it = info == nullptr ? impl->arriving.end() : impl->arriving.find(info->connect_fd);
        if (it == impl->arriving.end()) return;
        Socket* s = it->second;
        impl->arriving.erase(it);
        impl->sockets.insert(s);
        *socketContext = s;
        return;
    }
    auto* s = static_cast<Socket*>(*socketContext);
    if (s == nullptr) return;
    impl->leaveService(s);
    {
        std::lock_guard<std::mutex> guard(impl->m);
        impl->sockets.erase(s);
        delete s;
        *socketContext = nullptr;
    }
    impl->acceptor.connectionEnded();
}

void* onUri(void*, const char* uri, MHD_Connection* conn) {
    auto c = std::make_shared<Connection>();
    c->conn = conn;
    c->socket = socketOf(conn);
    c->targetAddress = reinterpret_cast<uintptr_t>(uri);
    c->input.target = uri == nullptr ? "" : uri;
    return new Holder{c};
}

void onCompleted(void* cls, MHD_Connection*, void** conCls, MHD_RequestTerminationCode) {
    Holder* holder = static_cast<Holder*>(*conCls);
    if (holder == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(holder->c->m);
        holder->c->end();
    }
    auto* impl = static_cast<Listener::Impl*>(cls);
    impl->leaveService(holder->c->socket);
    if (Socket* s = holder->c->socket) {
        // The next request's header begins with the next byte received.
        const uint64_t received = bytesReceived(s->fd);
        std::lock_guard<std::mutex> guard(impl->m);
        s->phase = Phase::kBetween;
        s->headerStart = SteadyClock::time_point();
        s->receivedBefore = received;
    }
    delete holder;
    *conCls = nullptr;
}

MHD_Result collectField(void* cls, MHD_ValueKind, const char* key, size_t keySize,
                        const char* value, size_t valueSize) {
    static_cast<std::vector<FieldLine>*>(cls)->push_back({key, keySize, value, valueSize});
    return MHD_YES;
}

void readAddresses(MHD_Connection* conn, ExchangeInput& in) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info != nullptr && info->client_addr != nullptr &&
        info->client_addr->sa_family == AF_INET) {
        char text[INET_ADDRSTRLEN];
        const auto* sin = reinterpret_cast<const sockaddr_in*>(info->client_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) in.clientIp = text;
    }
    info = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CONNECTION_FD);
    sockaddr_in local = {};
    socklen_t len = sizeof local;
    if (info != nullptr &&
        getsockname(info->connect_fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
        local.sin_family == AF_INET) {
        in.localPort = ntohs(local.sin_port);
        in.localAddr = local.sin_addr.s_addr;
    }
}

// The negotiated cipher's key size and the client's certificate, when it checks out against the
// client CA for client use; an unchecked certificate, or one issued for another purpose (a
// server's, say), is not handed on. A certificate without extended key usage serves any purpose.
// A connection's requests share the verdict on its certificate.
void readTls(MHD_Connection* conn, CheckedPeer* checked, ExchangeInput& in) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(conn, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (info == nullptr || info->tls_session == nullptr) return;
    auto session = static_cast<gnutls_session_t>(info->tls_session);
    in.keySize = int(gnutls_cipher_get_key_size(gnutls_cipher_get(session)) * 8);
    in.secretKeySize = in.keySize;
    unsigned count = 0;
    const gnutls_datum_t* peers = gnutls_certificate_get_peers(session, &count);
    if (peers == nullptr || count == 0) return;
    if (checked != nullptr && checked->holds(peers[0].data, peers[0].size)) {
        in.peerCertificate = checked->certificate;
        return;
    }
    if (checked != nullptr) {
        checked->der.assign(peers[0].data, peers[0].data + peers[0].size);
        checked->certificate = nullptr;
    }
    gnutls_typed_vdata_st purpose = {};
    purpose.type = GNUTLS_DT_KEY_PURPOSE_OID;
    purpose.data = reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_TLS_WWW_CLIENT));
    unsigned status = 0;
    if (gnutls_certificate_verify_peers(session, &purpose, 1, &status) != GNUTLS_E_SUCCESS ||
        status != 0) {
        INTlog_ereport(VQ_LOG_SECURITY,
                       "a client certificate from %s did not verify for client use (%#x)",
                       in.clientIp.c_str(), status);
        return;
    }
    in.peerCertificate = certificateFromDer(peers[0].data, peers[0].size);
    if (checked != nullptr) checked->certificate = in.peerCertificate;
}

// Answers at once on the connection's thread (the server's own error pages need no worker). A
// refused request (400, 413) ends its connection: what follows on it cannot be read as a request.
MHD_Result answerNow(Listener::Impl* impl, const std::shared_ptr<Connection>& c, int status) {
    class Collect : public ResponseOutput {
      public:
        bool commitHeaders(int st, const std::string&, const HeaderList& hs, long long) override {
            status = st;
            headers = hs;
            return true;
        }
        bool writeBody(const char* data, size_t size) override {
            body.append(data, size);
            return true;
        }
        void finish() override {}
        int status = 500;
        HeaderList headers;
        std::string body;
    };
    auto out = std::make_shared<Collect>();
    ExchangeInput in = c->input;
    in.bodyTooLarge = status == 413;
    in.malformed = status == 400;
    Exchange ex(Host::instance().chooseServer(""), std::move(in), out);
    ex.prepare();
    MHD_Response* resp = MHD_create_response_from_buffer(
        out->body.size(), const_cast<char*>(out->body.data()), MHD_RESPMEM_MUST_COPY);
    if (resp == nullptr) return MHD_NO;
    for (auto& h : out->headers) MHD_add_response_header(resp, h.first.c_str(), h.second.c_str());
    MHD_add_response_header(resp, "Connection", "close");
    impl->enterService(c->socket);
    MHD_Result r = MHD_queue_response(c->conn, unsigned(out->status), resp);
    MHD_destroy_response(resp);
    return r;
}

// Hands the whole request to a worker and waits on this connection's own thread for its status
// and headers, then queues the response the worker goes on feeding.
MHD_Result serve(Listener::Impl* impl, const std::shared_ptr<Connection>& c) {
    if (!impl->enterService(c->socket, c)) return MHD_NO;
    std::string hostHeader;
    for (auto& h : c->input.headers)
        if (strcasecmp(h.first.c_str(), "host") == 0) hostHeader = h.second;
    auto job = std::make_unique<Job>();
    job->c = c;
    job->exchange =
        std::make_unique<Exchange>(Host::instance().chooseServer(hostHeader), c->input, c);
    if (VQTP_Submit(poolTable[0].pool, runJob, job.get()) == 0) {
        job.release();
    } else {
        std::lock_guard<std::mutex> guard(c->m);
        c->status = 503;
        c->headersReady = true;
        c->finished = true;
    }
    {
        std::unique_lock<std::mutex> guard(c->m);
        c->changed.wait(guard, [&c] { return c->headersReady || c->closed; });
        if (!c->headersReady) return MHD_NO;
    }
    // Queued without holding the record's lock: MHD calls the reader (which takes that lock)
    // under a lock of its own. Status and headers no longer change once headersReady is set.
    return queueWithOwner(c);
}

MHD_Result onRequest(void* cls, MHD_Connection* conn, const char*, const char* method,
                     const char* version, const char* upload, size_t* uploadSize, void** conCls) {
    auto* impl = static_cast<Listener::Impl*>(cls);
    Holder* holder = static_cast<Holder*>(*conCls);
    if (holder == nullptr) return MHD_NO;
    std::shared_ptr<Connection> c = holder->c;
    if (!c->headersSeen) {
        c->headersSeen = true;
        {
            // A stop takes no further requests, nor is a header answered with 408 served.
            std::lock_guard<std::mutex> guard(impl->m);
            if (impl->stopping || (c->socket != nullptr && c->socket->timedOut)) return MHD_NO;
            if (c->socket != nullptr) c->socket->phase = Phase::kRequest;
        }
        c->input.method = method;
        c->input.protocol = version;
        std::vector<FieldLine> fields;
        MHD_get_connection_values_n(conn, MHD_HEADER_KIND, collectField, &fields);
        for (const FieldLine& f : fields)
            c->input.headers.emplace_back(std::string(f.name, f.nameSize),
                                          std::string(f.value != nullptr ? f.value : "",
                                                      f.value != nullptr ? f.valueSize : 0));
        readAddresses(conn, c->input);
        if (impl->tls.enabled())
            readTls(conn, c->socket != nullptr ? &c->socket->peer : nullptr, c->input);
        std::string authority;
        if (!fieldsAreWellFormed(fields, c->targetAddress, std::strcmp(version, "HTTP/1.1") == 0) ||
            !toOriginForm(c->input.target, authority))
            return answerNow(impl, c, 400);
        if (!authority.empty()) useAuthority(c->input.headers, authority);
        const char* length = MHD_lookup_connection_value(conn, MHD_HEADER_KIND, "Content-Length");
        // Refused before "100 Continue" goes out, so the client need not send the body at all.
        if (length != nullptr && std::strtoull(length, nullptr, 10) > impl->settings.maxRequestBody)
            return answerNow(impl, c, 413);
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        if (!c->input.bodyTooLarge) {
            if (c->input.body.size() + *uploadSize > impl->settings.maxRequestBody) {
                c->input.bodyTooLarge = true;
                c->input.body.clear();
            } else {
                c->input.body.append(upload, *uploadSize);
            }
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    if (c->submitted) return MHD_YES;
    if (c->input.bodyTooLarge) return answerNow(impl, c, 413);
    c->submitted = true;
    return serve(impl, c);
}

void logFromLibrary(void*, const char* format, va_list args) {
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
    INTlog_ereport(VQ_LOG_FAILURE, "%s", text);
}

// The soft descriptor limit raised to the hard one, as servers do; the connections the listener
// may hold are what it leaves beside the process's own files, or fewer when the setting says so.
size_t connectionCapacity(unsigned maxConnections) {
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        rlimit raised = {limit.rlim_max, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    const rlim_t descriptors = limit.rlim_cur == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_cur;
    size_t capacity = descriptors > 2 * kReservedDescriptors
                          ? size_t(descriptors - kReservedDescriptors)
                          : size_t(descriptors / 2);
    if (maxConnections != 0 && maxConnections < capacity) capacity = maxConnections;
    return capacity < 1 ? 1 : capacity;
}

// A listening socket on the address, or -1 with the reason.
int listenOn(const sockaddr_in& addr, std::string& why) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
        listen(fd, SOMAXCONN) == 0)
        return fd;
    why = strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
}

// The library's flags and its TLS options (which end at an empty slot); "" or why it cannot.
std::string libraryOptions(const TlsSettings& tls, unsigned& flags, MHD_OptionItem (&options)[5]) {
    // A thread per connection, which may wait for its worker; poll() takes descriptors of any
    // number; the acceptor takes the connections and hands them on.
    flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL |
            MHD_USE_ITC | MHD_USE_ERROR_LOG | MHD_USE_NO_LISTEN_SOCKET;
    size_t n = 0;
    if (tls.enabled()) {
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
            return "this libmicrohttpd has no TLS";
        flags |= MHD_USE_TLS;
        options[n++] = {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(tls.certificate.c_str())};
        options[n++] = {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(tls.key.c_str())};
        options[n++] = {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)};
        // A trusted CA makes the listener ask every client for a certificate.
        if (!tls.clientCA.empty())
            options[n++] = {MHD_OPTION_HTTPS_MEM_TRUST, 0, const_cast<char*>(tls.clientCA.c_str())};
    }
    options[n] = {MHD_OPTION_END, 0, nullptr};
    return "";
}

}  // namespace

void Listener::Impl::handOver(int fd, const sockaddr_in& peer, SteadyClock::time_point firstByte) {
    auto* s = new Socket;
    s->fd = fd;
    s->headerStart = firstByte;
    {
        std::lock_guard<std::mutex> guard(m);
        // A record left under this number belongs to a connection the library closed without
        // telling of its start.
        Socket*& slot = arriving[fd];
        if (slot != nullptr) {
            delete slot;
            acceptor.connectionEnded();
        }
        slot = s;
    }
    if (MHD_add_connection(daemon, fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) ==
        MHD_YES)
        return;
    // The library closed the socket; unless it told of the connection's start (and will tell of
    // its end), the record goes here.
    std::lock_guard<std::mutex> guard(m);
    auto it = arriving.find(fd);
    if (it == arriving.end() || it->second != s) return;
    arriving.erase(it);
    delete s;
    acceptor.connectionEnded();
}

// Headers begun on the library's (TLS) connections and not whole within the header time-out end
// their connection (no 408 can go out beside the library's TLS session). A connection between
// requests begins its next header when more bytes come.
void Listener::Impl::sweep(SteadyClock::time_point now) {
    const auto limit = std::chrono::seconds(settings.headerTimeout);
    // The kernel is asked about idle kept connections once a second, not at every sweep: a
    // header's start is seen that much late at most.
    const bool probe = ++sweeps % 4 == 0;
    std::lock_guard<std::mutex> guard(m);
    for (Socket* s : sockets) {
        if (s->phase == Phase::kRequest || s->timedOut) continue;
        if (s->headerStart == SteadyClock::time_point()) {
            if (probe && s->phase == Phase::kBetween && bytesReceived(s->fd) > s->receivedBefore)
                s->headerStart = now;
            continue;
        }
        if (now - s->headerStart < limit) continue;
        s->timedOut = true;
        shutdown(s->fd, SHUT_RDWR);
    }
}

// Plain text: the acceptor hands each connection at once to the server's own loops.
std::string Listener::Impl::startPlain(int listenFd, const AcceptorSettings& front) {
    plain = std::make_unique<PlainEngine>(settings, [this] { acceptor.connectionEnded(); });
    std::string err = plain->start(kPlainLoops);
    if (err.empty())
        err = acceptor.start(
            listenFd, front,
            [this](int fd, const sockaddr_in& peer, SteadyClock::time_point) {
                plain->take(fd, peer);
            },
            [](SteadyClock::time_point) {});
    if (!err.empty()) {
        plain.reset();
        return err;
    }
    INTlog_ereport(VQ_LOG_INFORM, "up to %zu connections at once", front.capacity);
    return "";
}

Listener::Listener() : impl_(new Impl) {}

Listener::~Listener() {
    stop();
}

std::string Listener::start(const std::string& address, int port, const ListenerSettings& settings,
                            const TlsSettings& tls) {
    impl_->settings = settings;
    impl_->tls = tls;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        return "bad listen address " + address;
    unsigned flags = 0;
    MHD_OptionItem tlsOptions[5] = {};
    std::string err = libraryOptions(tls, flags, tlsOptions);
    if (!err.empty()) return err;
    const size_t capacity = connectionCapacity(settings.maxConnections);
    std::string why;
    const int listenFd = listenOn(addr, why);
    if (listenFd < 0)
        return "cannot listen on " + address + ":" + std::to_string(port) + ": " + why;
    sockaddr_in bound = {};
    socklen_t size = sizeof bound;
    if (getsockname(listenFd, reinterpret_cast<sockaddr*>(&bound), &size) == 0)
        impl_->port = ntohs(bound.sin_port);
    AcceptorSettings front;
    front.connectionTimeout = settings.connectionTimeout;
    front.capacity = capacity;
    if (!tls.enabled()) return impl_->startPlain(listenFd, front);
    front.atAccept = false;
    // The acceptor keeps the count; the library's own limit only has to stay out of its way.
    impl_->daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, onRequest, impl_.get(), MHD_OPTION_ARRAY, tlsOptions,
        MHD_OPTION_EXTERNAL_LOGGER, logFromLibrary, nullptr, MHD_OPTION_URI_LOG_CALLBACK, onUri,
        nullptr, MHD_OPTION_NOTIFY_COMPLETED, onCompleted, impl_.get(),
        MHD_OPTION_NOTIFY_CONNECTION, onConnection, impl_.get(), MHD_OPTION_CONNECTION_TIMEOUT,
        settings.connectionTimeout, MHD_OPTION_CONNECTION_LIMIT, unsigned(capacity + 16),
        MHD_OPTION_THREAD_STACK_SIZE, kConnectionStack, MHD_OPTION_END);
    if (impl_->daemon == nullptr) {
        close(listenFd);
        return "cannot listen on " + address + ":" + std::to_string(port);
    }
    Impl* impl = impl_.get();
    err = impl_->acceptor.start(
        listenFd, front,
        [impl](int fd, const sockaddr_in& peer, SteadyClock::time_point firstByte) {
            impl->handOver(fd, peer, firstByte);
        },
        [impl](SteadyClock::time_point now) { impl->sweep(now); });
    if (!err.empty()) return err;
    INTlog_ereport(VQ_LOG_INFORM, "up to %zu connections at once", capacity);
    return "";
}

int Listener::port() const {
    return impl_->daemon == nullptr && impl_->plain == nullptr ? 0 : impl_->port;
}

void Listener::stop() {
    if (impl_->plain != nullptr) {
        // No new connection; then the loops' own stop.
        impl_->acceptor.stop();
        impl_->plain->stop(kStopGrace);
        impl_->plain.reset();
        return;
    }
    if (impl_->daemon == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(impl_->m);
        impl_->stopping = true;
    }
    // No new connection; those still waiting for their first header are closed.
    impl_->acceptor.stop();
    {
        std::unique_lock<std::mutex> guard(impl_->m);
        // Connections still reading a request, or waiting for one, end now: the library sees
        // them closed; so do those whose request waits in the queue, which is never begun. A
        // socket stays open until the library has told of its close, which waits for this lock,
        // so no descriptor here belongs to anything else.
        for (Socket* s : impl_->sockets) {
            bool drop = !s->inService;
            if (s->served) {
                std::lock_guard<std::mutex> served(s->served->m);
                if (!s->served->running) {
                    s->served->end();
                    drop = true;
                }
            }
            if (drop) shutdown(s->fd, SHUT_RDWR);
        }
        // Requests in service finish and their responses go out before the connections close.
        impl_->idle.wait_for(guard, kStopGrace, [this] { return impl_->inService == 0; });
        // Those still in service are given up: their threads stop waiting for a worker, so the
        // library can end them.
        impl_->abandoning = true;
        for (Socket* s : impl_->sockets)
            if (s->served) {
                std::lock_guard<std::mutex> served(s->served->m);
                s->served->end();
            }
    }
    MHD_stop_daemon(impl_->daemon);
    impl_->daemon = nullptr;
}

}  // namespace vqhost
