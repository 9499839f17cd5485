// The server as the program vq-httpd runs it: reads its configuration, starts the plug-ins it
// names, serves HTTP/1.1 on loopback, reconfigures on SIGHUP and shuts down cleanly on SIGTERM or
// SIGINT. It lives in the library, so the program and the plug-ins share one server state.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "host_c.h"
#include "host_internal.h"
#include "listener.h"
#include "vqtp.h"

namespace {

bool readText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

bool writePortFile(const std::string& path, int port) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) return false;
    bool ok = std::fprintf(f, "%d\n", port) > 0;
    ok = std::fclose(f) == 0 && ok;
    // Renamed into place, so a reader never sees a half-written number.
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Whether the pool that serves requests has none queued or in service.
bool requestWorkersIdle() {
    VQTP_PoolStats* stats = VQTP_GetPoolStats(poolTable[0].pool);
    if (stats == nullptr) return true;
    auto word = [stats](int i) { return __atomic_load_n(&stats->words[i], __ATOMIC_RELAXED); };
    return word(VQTP_STAT_QUEUED) == 0 && word(VQTP_STAT_IDLE) == word(VQTP_STAT_THREADS);
}

int failStart(const std::string& why) {
    INTlog_ereport(VQ_LOG_CATASTROPHE, "vq-httpd: %s", why.c_str());
    std::fprintf(stderr, "vq-httpd: %s\n", why.c_str());
    return 1;
}

// After the host has started: its working folder, the listener with its TLS files, the port file.
// "" or the reason the server cannot serve.
std::string startListening(vqhost::Host& host, vqhost::Listener& listener) {
    const vqhost::ServerConfig& config = *host.configPtr();
    if (!config.workingFolder.empty() && chdir(config.workingFolder.c_str()) != 0)
        return "cannot enter " + config.workingFolder;

    vqhost::TlsSettings tls;
    const std::pair<const std::string*, std::string*> tlsFiles[] = {
        {&config.tlsCertificate, &tls.certificate},
        {&config.tlsKey, &tls.key},
        {&config.tlsClientCA, &tls.clientCA}};
    for (const auto& file : tlsFiles)
        if (!file.first->empty() && !readText(*file.first, *file.second))
            return "cannot read " + *file.first;
    vqhost::ListenerSettings settings;
    settings.maxRequestBody = config.maxRequestBody;
    settings.connectionTimeout = config.connectionTimeout;
    settings.headerTimeout = config.headerTimeout;
    settings.maxConnections = config.maxConnections;
    std::string err = listener.start(config.listenAddress, config.port, settings, tls);
    if (!err.empty()) return err;
    host.secure = tls.enabled();
    host.port = listener.port();
    if (!config.portFile.empty() && !writePortFile(config.portFile, host.port))
        return "cannot write " + config.portFile;
    INTlog_ereport(VQ_LOG_INFORM, "vq-httpd ready on %s:%d", config.listenAddress.c_str(),
                   host.port.load());
    return "";
}

// Serves until a termination signal, reconfiguring from the file on each SIGHUP.
void awaitTermination(const sigset_t& taken, vqhost::Host& host, const std::string& configPath,
                      const std::string& folder) {
    for (;;) {
        int sig = 0;
        if (sigwait(&taken, &sig) != 0) continue;
        if (sig != SIGHUP) break;
        std::string fresh;
        if (!readText(configPath, fresh)) {
            INTlog_ereport(VQ_LOG_FAILURE, "reconfiguration: cannot read %s", configPath.c_str());
            continue;
        }
        std::string err = host.reconfigure(fresh, folder);
        if (err.empty())
            INTlog_ereport(VQ_LOG_INFORM, "reconfigured from %s", configPath.c_str());
        else
            INTlog_ereport(VQ_LOG_FAILURE, "reconfiguration: %s", err.c_str());
    }
}

[[noreturn]] void shutDown(vqhost::Host& host, vqhost::Listener& listener) {
    INTlog_ereport(VQ_LOG_INFORM, "shutting down");
    listener.stop();
    // The listener has waited its grace for the requests in service; a plug-in still at work a
    // few seconds later is not waited for.
    for (int i = 0; i < 50 && !requestWorkersIdle(); ++i) usleep(100000);
    if (!requestWorkersIdle()) {
        INTlog_ereport(VQ_LOG_FAILURE,
                       "requests still in service after the stop's grace are "
                       "abandoned; shutdown incomplete");
        std::fflush(nullptr);
        _exit(0);
    }
    host.shutdown();
    INTlog_ereport(VQ_LOG_INFORM, "shutdown complete");
    // Plug-ins may run threads the server cannot stop (a JVM's, which is never destroyed): the
    // process ends here, without static destructors running under them.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    _exit(0);
}

}  // namespace

extern "C" int INTserver_run(int argc, char** argv) {
    // Termination and reconfiguration signals are taken by this thread alone (sigwait): blocked
    // before any other thread exists, so every plug-in thread inherits the mask.
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, SIGTERM);
    sigaddset(&taken, SIGINT);
    sigaddset(&taken, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (argc != 3 || std::string(argv[1]) != "-c") {
        std::fprintf(stderr, "usage: vq-httpd -c <configuration file>\n");
        return 2;
    }
    char resolved[PATH_MAX];
    if (realpath(argv[2], resolved) == nullptr)
        return failStart(std::string("cannot find ") + argv[2]);
    const std::string configPath = resolved;
    const std::string folder = configPath.substr(0, configPath.rfind('/'));
    std::string text;
    if (!readText(configPath, text)) return failStart("cannot read " + configPath);
    if (chdir(folder.c_str()) != 0) return failStart("cannot enter " + folder);

    vqhost::Host& host = vqhost::Host::instance();
    std::string err = host.start(text, folder);
    if (!err.empty()) return failStart(err);
    vqhost::Listener listener;
    err = startListening(host, listener);
    if (!err.empty()) return failStart(err);
    awaitTermination(taken, host, configPath, folder);
    shutDown(host, listener);
}
