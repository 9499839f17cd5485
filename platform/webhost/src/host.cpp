// The server as a whole: start-up (libraries, the early and late Init phases, virtual-server
// callbacks), reconfiguration, shutdown, and the function table and settings plug-ins reach.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host_c.h"
#include "host_internal.h"
#include "vqtp.h"

namespace vqhost {

// Keeps the one server state and takes it through start, reconfigure and shutdown. start parses
// the text, stores the configuration, loads libraries, runs the Init functions and only then binds
// directives, because each stage needs what the one before it left. The C functions at the end
// reach the same object through Host::instance(). One non-recursive mutex guards the function
// tables, callbacks, hooks and server list, so the code copies what it needs under the lock and
// calls plug-in code after releasing it. reconfigure replaces the server list only; config_ stays
// as start set it.
Host& Host::instance() {
    // Never destroyed: plug-in threads may call in while the process exits.
    static Host* host = new Host;
    return *host;
}

// Takes the mutex itself, so a caller must not already hold it. The lock is gone before the caller
// runs the function, which lets an Init function call INTfunc_insert without deadlock.
VqFunc findFunction(const std::string& name) {
    Host& host = Host::instance();
    std::lock_guard<std::mutex> guard(host.mutex);
    auto it = host.inserted.find(name);
    // An inserted function hides a loaded one of the same name, whichever was registered first.
    if (it != host.inserted.end()) return it->second;
    auto lt = host.loaded.find(name);
    return lt == host.loaded.end() ? nullptr : lt->second;
}

// Stops at the first unknown name; directives reached before it stay bound.
std::string resolveDirectives(const std::vector<std::shared_ptr<VqVirtualServer>>& servers) {
    for (auto& vs : servers)
        for (auto& obj : vs->objset.objects)
            for (auto& list : obj->directives)
                for (Directive& d : list) {
                    if (d.fn != nullptr) continue;
                    d.fn = findFunction(d.fnName);
                    if (d.fn == nullptr) return d.fnName;
                }
    return "";
}

// Opens each library in configuration order and files its named functions in the loaded table. If
// two load lines name the same function, the later one replaces the earlier.
std::string Host::loadLibraries(const ServerConfig& config) {
    for (const LoadLine& load : config.loads) {
        // RTLD_NOW makes unresolved symbols fail here rather than at a first call during a
        // request; RTLD_LOCAL keeps one library's symbols from satisfying another's.
        void* handle = dlopen(load.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return std::string("cannot load ") + load.path + ": " + dlerror();
        {
            // Locked only for the push: dlopen runs a library's constructors, and these could call
            // back into functions that take the mutex.
            std::lock_guard<std::mutex> guard(mutex);
            libraries.push_back(handle);
        }
        for (const std::string& name : load.functions) {
            // Clears any older error, so that what dlerror returns after dlsym belongs to this
            // lookup.
            dlerror();
            void* sym = dlsym(handle, name.c_str());
            const char* err = dlerror();
            if (sym == nullptr || err != nullptr)
                return "cannot find " + name + " in " + load.path + ": " +
                       (err != nullptr ? err : "null symbol");
            std::lock_guard<std::mutex> guard(mutex);
            loaded[name] = reinterpret_cast<VqFunc>(sym);
        }
    }
    return "";
}

// Runs every Init function once in order, then those marked LateInit a second time with the
// lateInit flag up. A function with LateInit=yes is therefore called twice with the same
// parameters and tells the calls apart through conf_is_late_init.
std::string Host::runInits(const ServerConfig& config) {
    std::vector<VqPblock*> late;
    for (VqPblock* pb : config.inits) {
        const char* name = INTpblock_findval("fn", pb);
        VqFunc fn = findFunction(name);
        if (fn == nullptr) return std::string("Init function ") + name + " is not known";
        if (fn(pb, nullptr, nullptr) == VQ_REQ_ABORTED)
            return std::string("Init function ") + name + " failed";
        const char* lateFlag = INTpblock_findval("LateInit", pb);
        if (lateFlag != nullptr && strcasecmp(lateFlag, "yes") == 0) late.push_back(pb);
    }
    lateInit = true;
    for (VqPblock* pb : late) {
        const char* name = INTpblock_findval("fn", pb);
        // Needs no null check: the first pass found this name, and entries are replaced but not
        // removed from the tables.
        if (findFunction(name)(pb, nullptr, nullptr) == VQ_REQ_ABORTED) {
            // The flag is lowered on failure too, so it is up only while the second pass runs.
            lateInit = false;
            return std::string("late Init function ") + name + " failed";
        }
    }
    lateInit = false;
    return "";
}

// Returns at the first failure without undoing the stages already done.
std::string Host::start(const std::string& configText, const std::string& folder) {
    registerBuiltins();
    auto config = std::make_unique<ServerConfig>();
    std::string err = parseConfig(configText, folder, *config);
    if (!err.empty()) return "configuration " + err;
    if (!config->errorLog.empty() && !openErrorLog(config->errorLog))
        return "cannot open error log " + config->errorLog;
    for (const std::string& path : config->catalogues)
        if (rb_init(path.c_str()) != 0) return "cannot read catalogue " + path;
    serverName = config->serverName;
    // A configured port of 0 leaves the current value alone.
    if (config->port != 0) port = config->port;
    if (VQTP_CreatePool("DefaultPool", config->workers) < 0) return "cannot start the worker pool";
    for (const PoolLine& p : config->extraPools)
        if (VQTP_CreatePool(p.name.c_str(), p.threads) < 0)
            return "cannot start thread pool " + p.name;
    {
        // The servers are visible from here on, so Init functions can already get them through
        // servers(), though their directives have no functions yet.
        std::lock_guard<std::mutex> guard(mutex);
        servers_ = config->servers;
    }
    // Stored before any library loads, because INTconf_getstring and its kin answer null or the
    // default until config_ is set.
    config_ = std::move(config);
    if (!(err = loadLibraries(*config_)).empty()) return err;
    // Init functions make their folders relative to the server's working folder.
    if (!config_->workingFolder.empty() && chdir(config_->workingFolder.c_str()) != 0)
        return "cannot enter " + config_->workingFolder;
    if (!(err = runInits(*config_)).empty()) return err;
    // Must follow loadLibraries and runInits, since a directive may name a function that either of
    // them added.
    if (!(err = resolveDirectives(config_->servers)).empty())
        return "directive function " + err + " is not known";
    std::vector<std::pair<VqVsInitFn, VqVsDestroyFn>> callbacks;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Copied after the Init functions have run, so callbacks they registered are included, and
        // so that the callbacks run without the mutex held.
        callbacks = vsCallbacks;
    }
    for (auto& vs : config_->servers)
        for (auto& cb : callbacks)
            if (cb.first != nullptr && cb.first(vs.get(), nullptr) == VQ_REQ_ABORTED)
                return "virtual server " + vs->id + " could not be initialised";
    return "";
}

// Builds and initialises the new servers beside the old ones and swaps the list last, so a failure
// on the way leaves the old list in force. Load, Init and pool lines in the new text are parsed
// but not carried out: a directive can only use functions the process already knows.
std::string Host::reconfigure(const std::string& configText, const std::string& folder) {
    ServerConfig fresh;
    std::string err = parseConfig(configText, folder, fresh);
    if (!err.empty()) return "configuration " + err;
    if (!(err = resolveDirectives(fresh.servers)).empty())
        return "directive function " + err + " is not known";
    // These references keep the old servers alive until their destroy callbacks have run, even
    // after the swap drops them from servers_.
    std::vector<std::shared_ptr<VqVirtualServer>> old = servers();
    std::vector<std::pair<VqVsInitFn, VqVsDestroyFn>> callbacks;
    {
        std::lock_guard<std::mutex> guard(mutex);
        callbacks = vsCallbacks;
    }
    // Finds the old server with the same id, which the init callback gets as its second argument;
    // null means the server is new, as for every server at start.
    auto previous = [&](const std::string& id) -> VqVirtualServer* {
        for (auto& vs : old)
            if (vs->id == id) return vs.get();
        return nullptr;
    };
    for (auto& vs : fresh.servers)
        for (auto& cb : callbacks)
            if (cb.first != nullptr && cb.first(vs.get(), previous(vs->id)) == VQ_REQ_ABORTED) {
                // Every destroy callback runs for every new server, including those whose init
                // callback was not reached, so a destroy callback must cope with a server it never
                // saw.
                for (auto& made : fresh.servers)
                    for (auto& undo : callbacks)
                        if (undo.second != nullptr) undo.second(made.get());
                return "virtual server " + vs->id +
                       " could not be initialised; the old configuration stays";
            }
    {
        std::lock_guard<std::mutex> guard(mutex);
        servers_ = fresh.servers;
    }
    // Requests still in service keep their server alive until they end.
    for (auto& vs : old)
        for (auto& cb : callbacks)
            if (cb.second != nullptr) cb.second(vs.get());
    return "";
}

// Runs once; later calls return at the flag. The pools are shut down before the hooks, and the
// hooks run in order of registration before the servers' destroy callbacks.
void Host::shutdown() {
    std::vector<std::pair<void (*)(void*), void*>> hooks;
    std::vector<std::pair<VqVsInitFn, VqVsDestroyFn>> callbacks;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (shutDown_) return;
        shutDown_ = true;
        hooks = restartHooks;
        callbacks = vsCallbacks;
    }
    VQTP_ShutdownAll();
    for (auto& hook : hooks) hook.first(hook.second);
    for (auto& vs : servers())
        for (auto& cb : callbacks)
            if (cb.second != nullptr) cb.second(vs.get());
}

// Returns a copy whose references keep the servers alive for the caller, even if reconfigure swaps
// the list meanwhile.
std::vector<std::shared_ptr<VqVirtualServer>> Host::servers() {
    std::lock_guard<std::mutex> guard(mutex);
    return servers_;
}

// Drops the port and compares names without regard to case: "Shop:8080" becomes "Shop" and matches
// a host "shop". Without a match the first default server answers, then the first in the list;
// null only when there are no servers.
std::shared_ptr<VqVirtualServer> Host::chooseServer(const std::string& hostHeader) {
    std::string name = hostHeader.substr(
        0, hostHeader.rfind(':') == std::string::npos ? hostHeader.size() : hostHeader.rfind(':'));
    auto list = servers();
    std::shared_ptr<VqVirtualServer> fallback;
    for (auto& vs : list) {
        // A name match wins even when a default server stood earlier in the list, which is why the
        // default is only remembered.
        for (auto& h : vs->hosts)
            if (strcasecmp(h.c_str(), name.c_str()) == 0) return vs;
        if (vs->isDefault && !fallback) fallback = vs;
    }
    return fallback ? fallback : (list.empty() ? nullptr : list.front());
}

}  // namespace vqhost

using vqhost::Host;

extern "C" int INTfunc_insert(const char* name, VqFunc fn) {
    if (name == nullptr || fn == nullptr) return -1;
    Host& host = Host::instance();
    std::lock_guard<std::mutex> guard(host.mutex);
    host.inserted[name] = fn;
    return 0;
}

// The name must already be inserted or loaded; otherwise nothing is stored and the result is -1.
extern "C" int INTfunc_set_native_thread_flag(const char* name, int flag) {
    if (name == nullptr) return -1;
    Host& host = Host::instance();
    std::lock_guard<std::mutex> guard(host.mutex);
    if (host.inserted.count(name) == 0 && host.loaded.count(name) == 0) return -1;
    host.nativeFlags[name] = flag;
    return 0;
}

extern "C" int conf_is_late_init(VqPblock*) {
    return Host::instance().lateInit ? 1 : 0;
}

// The first setting with the name wins, in any case of letters. The pointer leads into config_, so
// it outlives a reconfigure, which does not replace that object.
extern "C" const char* INTconf_getstring(const char* name) {
    const vqhost::ServerConfig* config = Host::instance().configPtr();
    if (name == nullptr || config == nullptr) return nullptr;
    for (auto& kv : config->settings)
        if (strcasecmp(kv.first.c_str(), name) == 0) return kv.second.c_str();
    return nullptr;
}

// A value outside both word lists, such as "maybe", gives the default just as a missing setting
// does.
extern "C" int INTconf_getboolean(const char* name, int defaultValue) {
    const char* v = INTconf_getstring(name);
    if (v == nullptr) return defaultValue;
    for (const char* yes : {"yes", "on", "true", "1"})
        if (strcasecmp(v, yes) == 0) return 1;
    for (const char* no : {"no", "off", "false", "0"})
        if (strcasecmp(v, no) == 0) return 0;
    return defaultValue;
}

// Unlike setting names, keywords must match in case. A caller can read a list by counting up from
// 0 until null.
extern "C" const char* INTconf_jvm_value(const char* keyword, int index) {
    const vqhost::ServerConfig* config = Host::instance().configPtr();
    if (keyword == nullptr || config == nullptr || index < 0) return nullptr;
    const std::string name = keyword;
    const std::vector<std::string>* values = nullptr;
    if (name == "JvmClassPath") values = &config->jvmClassPath;
    if (name == "JvmLibraryPath") values = &config->jvmLibraryPath;
    if (name == "JvmOption") values = &config->jvmOptions;
    if (values != nullptr)
        return size_t(index) < values->size() ? (*values)[index].c_str() : nullptr;
    if (index != 0) return nullptr;
    if (name == "JvmEngineJar")
        return config->jvmEngineJar.empty() ? nullptr : config->jvmEngineJar.c_str();
    if (name == "JvmCheckJni") return config->jvmCheckJni ? "yes" : "no";
    return nullptr;
}

// The hooks run from shutdown, not from reconfigure; one added after shutdown has copied the list
// is not called.
extern "C" int INTdaemon_atrestart(void (*fn)(void*), void* arg) {
    if (fn == nullptr) return -1;
    Host& host = Host::instance();
    std::lock_guard<std::mutex> guard(host.mutex);
    host.restartHooks.emplace_back(fn, arg);
    return 0;
}

// Zero or a negative time returns at once.
extern "C" void INTsysthread_sleep(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

extern "C" const char* INTconf_server_name(void) {
    return Host::instance().serverName.c_str();
}

extern "C" int INTconf_server_port(void) {
    return Host::instance().port;
}

extern "C" int INTconf_security_active(void) {
    return Host::instance().secure ? 1 : 0;
}

extern "C" const char* INTconf_server_version(void) {
    return "vq-httpd/4.0";
}

// Gives 1 MiB (1024 * 1024) until a configuration is stored.
extern "C" size_t INTconf_max_request_body(void) {
    return Host::instance().maxRequestBody();
}

extern "C" int INTconf_single_process(void) {
    return 1;
}

// Null for every session, so callers must do without a client host name.
extern "C" const char* INTsession_dns(VqSession*) {
    return nullptr;
}

extern "C" int INTprepare_vqapi_thread(void) {
    return 0;
}
