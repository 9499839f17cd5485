// Test support: requests run through the road in memory, with the response kept as the bytes a
// client would receive.
#include "vqhost_seam.h"

#include "host_internal.h"

namespace vqhost {

namespace {

// Stands in for the network side of an exchange: the head and the body gather in separate strings.
// Both calls that send report success, so a run through this output meets no failed write.
class MemoryOutput : public ResponseOutput {
  public:
    bool commitHeaders(int status, const std::string& reason, const HeaderList& headers,
                       long long contentLength) override {
        head_ = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
        for (auto& h : headers) head_ += h.first + ": " + h.second + "\r\n";
        // A negative length means that the length is not known and leaves the field out; 0 is a
        // known length and gives "Content-Length: 0".
        if (contentLength >= 0)
            head_ += "Content-Length: " + std::to_string(contentLength) + "\r\n";
        // The blank line ends the head here, so that response() only has to join head_ and body_.
        head_ += "\r\n";
        return true;
    }
    bool writeBody(const char* data, size_t size) override {
        body_.append(data, size);
        return true;
    }
    void finish() override { finished_ = true; }

    std::string head_, body_;
    bool finished_ = false;
};

}  // namespace

// The output is shared with the exchange: the exchange writes into it while the run keeps its own
// reference to read the bytes back.
struct RequestRun::Impl {
    std::shared_ptr<MemoryOutput> out = std::make_shared<MemoryOutput>();
    std::unique_ptr<Exchange> exchange;
};

RequestRun::RequestRun(VqVirtualServer* vs, const TestRequest& request) : impl_(new Impl) {
    std::shared_ptr<VqVirtualServer> server;
    // Turns the plain pointer into the host's shared reference, which the exchange is given. A vs
    // that is not in the host's current list leaves server null.
    for (auto& s : Host::instance().servers())
        if (s.get() == vs) server = s;
    ExchangeInput input;
    input.method = request.method;
    input.target = request.target;
    input.headers = request.headers;
    input.body = request.body;
    // The body is handed over whole even when it is over the limit; only this flag tells. A body
    // of exactly the limit is not too large.
    input.bodyTooLarge = request.body.size() > Host::instance().maxRequestBody();
    input.clientIp = request.clientIp;
    input.peerCertificate = certificateFromPem(request.clientCertPem);
    input.keySize = input.secretKeySize = request.keySize;
    input.localPort = 80;
    input.localAddr = 0x0100007f;
    input.ssiBlock = request.ssiBlock;
    input.ssiInitBlock = request.ssiInitBlock;
    input.extraParams = request.extraParams;
    impl_->exchange = std::make_unique<Exchange>(server, std::move(input), impl_->out);
    // Prepared in the constructor, so a test can go straight to nameTrans() or serve().
    impl_->exchange->prepare();
}

RequestRun::~RequestRun() = default;

int RequestRun::nameTrans() {
    return impl_->exchange->nameTrans();
}

int RequestRun::serve() {
    return impl_->exchange->serve();
}

VqSession* RequestRun::session() {
    return impl_->exchange->session();
}

VqRequest* RequestRun::request() {
    return impl_->exchange->request();
}

// Gives "" both for a missing variable and for an empty one; hasVar() tells the two apart.
std::string RequestRun::var(const std::string& name) const {
    VqRequest* rq = impl_->exchange->request();
    const char* v = rq == nullptr ? nullptr : INTpblock_findval(name.c_str(), rq->vars);
    return v == nullptr ? "" : v;
}

bool RequestRun::hasVar(const std::string& name) const {
    VqRequest* rq = impl_->exchange->request();
    return rq != nullptr && INTpblock_findval(name.c_str(), rq->vars) != nullptr;
}

// Until headers are committed head_ is empty, so this gives no status line.
std::string RequestRun::response() const {
    return impl_->out->head_ + impl_->out->body_;
}

std::string RequestRun::body() const {
    return impl_->out->body_;
}

std::vector<std::pair<std::string, std::string>> RequestRun::tracePoints() const {
    RequestState* st = stateOf(impl_->exchange->request());
    return st == nullptr ? HeaderList{} : st->trace;
}

// The error is logged and also returned; an empty result means that the host has started.
std::string startFromText(const std::string& configText, const std::string& folder) {
    std::string err = Host::instance().start(configText, folder);
    if (!err.empty()) INTlog_ereport(VQ_LOG_CATASTROPHE, "%s", err.c_str());
    return err;
}

std::string reconfigureFromText(const std::string& configText, const std::string& folder) {
    std::string err = Host::instance().reconfigure(configText, folder);
    if (!err.empty()) INTlog_ereport(VQ_LOG_FAILURE, "%s", err.c_str());
    return err;
}

void shutdownServer() {
    Host::instance().shutdown();
}

}  // namespace vqhost
