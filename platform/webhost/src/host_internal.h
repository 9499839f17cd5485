// The web server stand-in's own structures behind the plug-in interface: virtual servers,
// objects and directives, the configuration, the server state, and one request/response
// exchange with the output it writes to.
#ifndef VQHOST_INTERNAL_H
#define VQHOST_INTERNAL_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "certificate.h"
#include "vqapi.h"

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct VqPool {
    std::unordered_set<void*> blocks;
    ~VqPool();
};

struct Directive {
    int cls = 0;
    VqPblock* params = nullptr;  // owned
    VqFunc fn = nullptr;         // resolved when the configuration is put in force
    std::string fnName;
};

struct VqObject {
    std::string name;
    std::vector<Directive> directives[VQ_DIR_ERROR + 1];
    ~VqObject();
};

struct VqObjset {
    std::vector<std::unique_ptr<VqObject>> objects;
    VqObject* find(const std::string& name) const;
};

struct VqVirtualServer {
    std::string id;
    std::string docRoot;  // absolute, no trailing '/'; empty when none
    bool isDefault = false;
    std::vector<std::string> hosts;  // Host header names that choose this server
    HeaderList vars;                 // the configuration line's variables
    std::vector<void*> slots;
    void* acllist = nullptr;  // a reference of the list, dropped when the server goes
    VqObjset objset;

    VqVirtualServer() = default;
    VqVirtualServer(const VqVirtualServer&) = delete;
    VqVirtualServer& operator=(const VqVirtualServer&) = delete;
    ~VqVirtualServer();
};

namespace vqhost {

struct LoadLine {
    std::string path;
    std::vector<std::string> functions;
};

struct PoolLine {
    std::string name;
    int threads = 1;
};

struct ServerConfig {
    std::string folder;  // of the configuration file; relative paths are taken from it
    std::string serverName = "localhost";
    // TLS on the listener: certificate and key (PEM files), and the CA whose client certificates
    // are asked for (none: no client certificates).
    std::string tlsCertificate;
    std::string tlsKey;
    std::string tlsClientCA;
    std::string listenAddress = "127.0.0.1";
    int port = 0;
    std::string portFile;
    int workers = 4;
    std::vector<PoolLine> extraPools;
    std::string errorLog;  // empty: standard error
    std::vector<std::string> catalogues;
    size_t maxRequestBody = 1024 * 1024;
    // A connection that makes no progress (nothing read, nothing sent) this long is closed.
    unsigned connectionTimeout = 60;
    // A request header begun but not whole this long after its first byte gets 408.
    unsigned headerTimeout = 30;
    // The most connections held at once; 0: as many as the descriptor limit allows.
    unsigned maxConnections = 0;
    std::string workingFolder;
    std::vector<std::pair<std::string, std::string>> settings;
    // The JVM the Java side runs in (see JVMControl): the servlet engine's jar, further class-path
    // entries, java.library.path folders, -Xcheck:jni, further options.
    std::string jvmEngineJar;
    std::vector<std::string> jvmClassPath;
    std::vector<std::string> jvmLibraryPath;
    std::vector<std::string> jvmOptions;
    bool jvmCheckJni = false;
    std::vector<LoadLine> loads;
    std::vector<VqPblock*> inits;  // owned
    std::vector<std::shared_ptr<VqVirtualServer>> servers;

    ServerConfig() = default;
    ServerConfig(const ServerConfig&) = delete;
    ServerConfig& operator=(const ServerConfig&) = delete;
    ~ServerConfig();
};

// Parses the configuration text; "" on success, else "line N: reason".
std::string parseConfig(const std::string& text, const std::string& folder, ServerConfig& out);

// Looks a directive's function up: names given by INTfunc_insert first, then loaded functions.
VqFunc findFunction(const std::string& name);
// Resolves every directive of the servers; "" or the first name that does not resolve.
std::string resolveDirectives(const std::vector<std::shared_ptr<VqVirtualServer>>& servers);

// Error log: standard error until a file is opened.
bool openErrorLog(const std::string& path);
void logLine(int degree, const std::string& text);

// Catalogue of message texts.
void clearCatalogue();

// The host's own server functions (document-root, send-file, deny-existence, force-type).
void registerBuiltins();
// The access-control PathCheck "check-acl".
void registerAclBuiltins();
// Guards the virtual servers' list pointers, so a request can take a reference of the list while
// the configuration replaces it.
std::mutex& aclListMutex();
const char* mimeTypeFor(const std::string& path);
// Writes the server's own error page for the request's status and ends it.
void sendHostErrorPage(VqSession* sn, VqRequest* rq);
// The HTML of the server's own error page for a status.
std::string hostErrorPage(int status);
const char* reasonPhrase(int status);
// A status that ends a response: the server sends no interim (1xx) responses of its own.
inline bool isFinalStatus(int status) {
    return status >= 200 && status <= 599;
}

// Where a response goes: the HTTP listener's connection, or memory for tests.
class ResponseOutput {
  public:
    virtual ~ResponseOutput() = default;
    // Fixes status and headers; contentLength -1 means unknown (chunked). false: client gone.
    virtual bool commitHeaders(int status, const std::string& reason, const HeaderList& headers,
                               long long contentLength) = 0;
    virtual bool writeBody(const char* data, size_t size) = 0;
    virtual void finish() = 0;
    // The answer begun cannot be completed: what went stays, and the answer must not read as
    // whole (a connection ends without its last chunk, or short of its length).
    virtual void fail() { finish(); }
    // The whole response at once: headers and the size bytes of the open file fd, which the
    // output owns from here on. false: client gone. This one copies the file through writeBody.
    virtual bool commitFile(int status, const std::string& reason, const HeaderList& headers,
                            int fd, long long size);
};

// What arrived from the client.
struct ExchangeInput {
    std::string method = "GET";
    std::string target = "/";
    std::string protocol = "HTTP/1.1";
    HeaderList headers;
    std::string body;
    bool bodyTooLarge = false;
    bool malformed = false;  // broke HTTP/1.1's rules for requests: answered with 400
    std::string clientIp = "127.0.0.1";
    // On a TLS connection: the cipher's key sizes in bits and the checked peer certificate.
    int keySize = 0;
    int secretKeySize = 0;
    std::shared_ptr<VqCertificate> peerCertificate;
    unsigned short localPort = 0;
    uint32_t localAddr = 0;  // network byte order
    void* ssiBlock = nullptr;
    void* ssiInitBlock = nullptr;
    VqPblock* extraParams = nullptr;
};

struct RequestState;

// Status, reason and headers of a response as the request's response headers give them.
struct ResponseHead {
    int status = 200;
    std::string reason;
    HeaderList headers;
    long long length = -1;
};

// The state behind a session: its output, body source, buffered stream and virtual server.
struct SessionState {
    std::shared_ptr<ResponseOutput> out;
    std::shared_ptr<VqVirtualServer> vs;
    std::string body;
    size_t bodyPos = 0;
    bool head = false;
    bool started = false;    // INThttp_start_response happened (or the first write)
    bool committed = false;  // status and headers left
    bool noBody = false;     // committed as a response without content (HEAD, 204, 304)
    bool fileSent = false;   // the response is a whole file the output sends itself
    bool gone = false;       // the client went away
    VqRequest* starter = nullptr;
    VqRequest* current = nullptr;  // the outermost request in service
    // The head of a starter that ended before the head was committed: the request is freed then,
    // and its head can no longer change.
    std::unique_ptr<ResponseHead> endedStarterHead;
    bool buffered = false;
    size_t bufferSize = 0;
    std::string buffer;
    int64_t written = 0;
    std::vector<unsigned char> grabbed;
    // The verified client certificate's DER in base64, each request's "auth-cert"; "" without.
    std::string clientCertificate;

    int write(const char* data, size_t size);
    int startResponse(VqRequest* rq);
    bool commit();
    // Whether the request's response can be the whole file, sent by the output (nothing of the
    // response has gone or been buffered yet, and it is the outermost request).
    bool canSendFile(VqRequest* rq) const;
    // Commits the response as the size bytes of fd, which it takes; VQ_REQ_PROCEED or ABORTED.
    int sendFile(VqRequest* rq, int fd, long long size);
    bool flush();
    void finish();
    // Ends an answer that failed after it had started: never framed as whole.
    void fail();
    // Before a child request is freed: its head is kept if it started the response and the head
    // has not gone yet, and the parent stands in as the starter.
    void release(VqRequest* child, VqRequest* parent);
};

struct RequestState {
    std::shared_ptr<VqVirtualServer> vs;
    std::string reason;
    int depth = 0;
    // Part of an including request's response: its own length is not the response's.
    bool included = false;
    HeaderList trace;
};

// One request from arrival to the end of its response.
class Exchange {
  public:
    Exchange(std::shared_ptr<VqVirtualServer> vs, ExchangeInput input,
             std::shared_ptr<ResponseOutput> out);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Checks the request (413, 400); false when it was answered by the server already.
    bool prepare();
    int nameTrans();
    // The whole road and the end of the response.
    int serve();

    VqSession* session() { return &sn_; }
    VqRequest* request() { return rq_; }

  private:
    VqSession sn_ = {};
    VqNetbuf netbuf_ = {};
    SessionState state_;
    VqRequest* rq_ = nullptr;
    ExchangeInput input_;
    bool prepared_ = false;
    bool ok_ = false;
};

// Makes a request (the outer one when parent is null) for a decoded path; null on a bad target.
VqRequest* makeRequest(VqSession* sn, VqRequest* parent, const std::string& method,
                       const std::string& target, const std::string& protocol,
                       std::shared_ptr<VqVirtualServer> vs, int* status);
void freeRequest(VqRequest* rq);
RequestState* stateOf(VqRequest* rq);
SessionState* stateOf(VqSession* sn);
// The request's "uri", or "" (for log lines).
const char* uriOf(VqRequest* rq);
// Stages of the road.
int runNameTrans(VqSession* sn, VqRequest* rq);
int runRoad(VqSession* sn, VqRequest* rq);
// Ends a request whose road is over: error pages for failures, then the response's end.
void finishRequest(VqSession* sn, VqRequest* rq, int result);

// The server as a whole.
class Host {
  public:
    static Host& instance();

    // Start-up without the listener: parse, log, catalogue, pools, libraries, Init phases, virtual
    // server init callbacks. "" or the reason it failed.
    std::string start(const std::string& configText, const std::string& folder);
    std::string reconfigure(const std::string& configText, const std::string& folder);
    void shutdown();

    std::shared_ptr<VqVirtualServer> chooseServer(const std::string& hostHeader);
    std::vector<std::shared_ptr<VqVirtualServer>> servers();
    const ServerConfig* configPtr() const { return config_.get(); }
    size_t maxRequestBody() const { return config_ ? config_->maxRequestBody : 1024 * 1024; }

    std::atomic<bool> lateInit{false};
    std::atomic<int> port{0};
    std::atomic<bool> secure{false};  // the listener runs TLS
    std::string serverName = "localhost";

    std::mutex mutex;  // guards everything below and the server list
    std::map<std::string, VqFunc> inserted;
    std::map<std::string, int> nativeFlags;
    std::map<std::string, VqFunc> loaded;
    std::vector<void*> libraries;
    std::vector<std::pair<VqVsInitFn, VqVsDestroyFn>> vsCallbacks;
    int slotCount = 0;
    std::vector<std::pair<void (*)(void*), void*>> restartHooks;

  private:
    std::string loadLibraries(const ServerConfig& config);
    std::string runInits(const ServerConfig& config);

    std::unique_ptr<ServerConfig> config_;
    std::vector<std::shared_ptr<VqVirtualServer>> servers_;
    bool shutDown_ = false;
};

}  // namespace vqhost

#endif
