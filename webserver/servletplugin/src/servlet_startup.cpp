// Start-up of the servlet plug-in: its folders, the Java side bound on a JVM-capable thread, and
// the web applications of each virtual server started and closed with it.
#include "servlet_startup.h"

#include <signal.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "jvm_control.h"
#include "lock_manager.h"
#include "sem_pool.h"
#include "servlet_java.h"
#include "servlet_name_trans.h"
#include "vq_java_util.h"
#include "vq_servlet_server_impl.h"
#include "vq_servlet_session_impl.h"
#include "vqpr.h"
#include "web_app_vs_entry.h"

namespace {

// Names mapped through this system's own numbers.
const struct {
    const char* name;
    int number;
} kSignals[] = {{"SIGABRT", SIGABRT}, {"SIGBUS", SIGBUS},   {"SIGSEGV", SIGSEGV},
                {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2}, {"SIGQUIT", SIGQUIT},
                {"SIGFPE", SIGFPE},   {"SIGTERM", SIGTERM}, {"SIGILL", SIGILL}};
// Limits how many numbers parseSignals puts in its list; skipped names do not count.
constexpr int kMaxSignals = 50;
constexpr int kSemaphores = 32;

int g_nativeThreadWarned = 0;

// The folder exists, or is made with mode; false (logged) when it cannot be made.
bool ensureFolder(const char* dir, int mode) {
    // The mode applies only to a folder made here; an existing one keeps its permissions.
    if (PR_Access(dir, PR_ACCESS_EXISTS) == PR_SUCCESS) return true;
    if (PR_MkDir(dir, mode) == PR_SUCCESS) return true;
    logCatalogue(VQ_LOG_CATASTROPHE, "ERR_SERVLETS_MKDIR",
                 "Unable to create directory %s (required by the servlet subsystem)", dir);
    return false;
}

// Adapts init to the callback form of runGlobal; the result is read afterwards from the session's
// status.
void runInit(void* arg) {
    static_cast<VqServletSessionImpl*>(arg)->init();
}

void shutdownHook(void*) {
    VqServletSessionImpl::shutdown();
}

}  // namespace

// Warns when runGlobal answered 1 although the caller passed a flag of 0. The static variable
// holds back repeats, so a busy server does not log this for each request.
void warnNativeThread(int runGlobalAnswer, int flag) {
    if (runGlobalAnswer == 1 && flag == 0 && !g_nativeThreadWarned) {
        logCatalogue(VQ_LOG_WARN, "ERR_NATIVE_THREAD",
                     "One or more VqServlet functions were not configured to be running on a "
                     "native thread (check your obj.conf)");
        g_nativeThreadWarned = 1;
    }
}

// Works on a copy because strtok_r writes terminators into its text. For example,
// "(SIGTERM|11,foo)" splits into three tokens and gives "15,11": the name is looked up, the number
// is taken as it is and the unknown name is dropped.
std::string parseSignals(const char* text) {
    std::string list;
    int count = 0;
    if (text != nullptr) {
        std::string copy = text;
        char* save = nullptr;
        for (char* token = strtok_r(&copy[0], "()|:,", &save);
             token != nullptr && count < kMaxSignals; token = strtok_r(nullptr, "()|:,", &save)) {
            int number = -1;
            // The cast matters: isdigit is undefined for a negative char, which a byte above 127
            // can be.
            if (std::isdigit(static_cast<unsigned char>(*token))) {
                number = static_cast<int>(std::strtol(token, nullptr, 10));
            } else {
                for (const auto& s : kSignals)
                    if (strcasecmp(token, s.name) == 0) number = s.number;
                // Leaves before the comma and the count, so an unknown name neither leaves a gap
                // in the list nor uses up a place.
                if (number < 0) continue;
            }
            if (!list.empty()) list += ',';
            list += std::to_string(number);
            ++count;
        }
    }
    return list.empty() ? std::to_string(SIGABRT) : list;
}

// Prepares what the engine needs before any Java code runs: folders, semaphores, the lock manager
// and the error function. A missing folder, semaphore or lock manager aborts the start.
int VqServletEarlyInit(VqPblock* pb, VqSession*, VqRequest*) {
    const char* cacheDir = INTpblock_findval("cache_dir", pb);
    if (cacheDir == nullptr) cacheDir = "../ClassCache";
    if (!ensureFolder(cacheDir, 0777)) return VQ_REQ_ABORTED;
    // A failed version check is only logged and the start goes on, unlike a folder that cannot be
    // made.
    if (VqJavaUtil::fixCacheVersion(cacheDir, 3) == 0)
        logCatalogue(VQ_LOG_CATASTROPHE, "ERR_JSPCACHE_CLEANUP",
                     "Unable to create/cleanup jsp class cache");
    // Persisted sessions are the users' data: the folder is the server's alone.
    const char* sessionDir = "../SessionData";
    if (!ensureFolder(sessionDir, 0700)) return VQ_REQ_ABORTED;
    if (VqJavaUtil::fixCacheVersion(sessionDir, 4) == 0)
        logCatalogue(VQ_LOG_CATASTROPHE, "ERR_SESSIONCACHE_CLEANUP",
                     "Unable to create/cleanup persistent session data cache");
    VqServletServerImpl::_inst.setDirectories(cacheDir, sessionDir);
    // The semaphores the servlet engine shares: one for the session store, one for page compiles.
    SemPool::init(kSemaphores);
    // The semaphores can be added only after init has set up the pool. The first failure skips the
    // second add.
    if (SemPool::add("SessionSem", 1) == -1 || SemPool::add("JspSem", 1) == -1) {
        logCatalogue(VQ_LOG_CATASTROPHE, "ERR_SEMCREATE",
                     "Internal error: failure to create semaphores");
        return VQ_REQ_ABORTED;
    }
    if (LockManager::Initialize() == -1) return VQ_REQ_ABORTED;
    INTfunc_insert("webapp-error-handler", WebAppErrorHandler);
    return VQ_REQ_PROCEED;
}

// Works in two passes. The first call only marks its own parameters with LateInit and returns, so
// that the server calls again in the late phase; the second call starts the Java side and
// registers the virtual server callbacks.
int VqServletLateInit(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    if (!conf_is_late_init(pb)) {
        pblock_nvreplace("LateInit", "yes", pb);
        return VQ_REQ_PROCEED;
    }
    VqServletSessionImpl session(pb, sn, rq);
    const char* catchSignals = INTpblock_findval("CatchSignals", pb);
    // Catching is on by default and is switched off only by "no", in any case, or by a text that
    // starts with '0'. The "Signals" parameter is read only when it is off.
    if (catchSignals == nullptr ||
        (strcasecmp(catchSignals, "no") != 0 && catchSignals[0] != '0')) {
        JVMControl::setCatchSignals(1, nullptr);
    } else {
        JVMControl::setCatchSignals(0, parseSignals(INTpblock_findval("Signals", pb)).c_str());
    }
    const int flag = JVMControl::isThreadRecyclingDisabled();
    warnNativeThread(VqJavaUtil::runGlobal(runInit, &session, flag), flag);
    INTfunc_set_native_thread_flag("VqServletNameTrans", 0);
    // Here a status of 0 means that init failed. Returning now keeps the callbacks from being
    // registered without a working Java side.
    if (session.status() == 0) return VQ_REQ_ABORTED;
    INTvs_register_cb(WebAppVSInit, WebAppVSDestroy);
    // WebAppVSInit and WebAppVSDestroy keep their entry under this slot number, so it must be set
    // before either of them runs.
    g_webAppSlot = INTvs_alloc_slot();
    if (INTconf_getboolean("DestroyServletsOnShutdown", 1))
        INTdaemon_atrestart(shutdownHook, nullptr);
    return VQ_REQ_PROCEED;
}

// Starts the web applications of one virtual server. Without a definitions file, or with
// webapps_enable set to anything but a true word, the server has none and the answer is NOACTION;
// a missing webapps_enable counts as enabled.
int WebAppVSInit(VqVirtualServer* incoming, const VqVirtualServer* current) {
    const char* file = INTvs_lookup_config_var(incoming, "webapps_file");
    const char* enable = INTvs_lookup_config_var(incoming, "webapps_enable");
    const char* id = INTvs_get_id(incoming);
    if (file == nullptr || (enable != nullptr && readBooleanWord(enable) != kTrueWord))
        return VQ_REQ_NOACTION;
    PRFileInfo info;
    // The file must exist, and its modification time is handed on to the Java side below.
    if (PR_GetFileInfo(file, &info) != PR_SUCCESS) {
        logCatalogue(VQ_LOG_FAILURE, "ERR_WEBAPPSFILE_NOTFOUND",
                     "Internal Error: Cannot find web-apps definition file(%s) for virtual verver "
                     "(%s)",
                     file, id);
        return VQ_REQ_ABORTED;
    }
    auto* entry = new WebAppVSEntry(incoming, file);
    // The entry is stored before the Java side starts, so webAppEntryOf can already find it during
    // that call.
    INTvs_set_data(incoming, g_webAppSlot, entry);
    const int rc = VqServletServerImpl::_inst.doWebAppVSInit(incoming, entry, info.modifyTime);
    auto done = [&] {
        logCatalogue(VQ_LOG_INFORM, "INFO_WEBAPP_VSINIT_DONE",
                     "Successfully initialized web application environment (%s) for virtual "
                     "server (%s)",
                     file, id);
    };
    if (current != nullptr && webAppEntryOf(current) != nullptr) {
        if (rc == 0) done();
        return rc;
    }
    if (rc == 0) {
        done();
        return VQ_REQ_PROCEED;
    }
    // The slot is cleared before the entry is deleted, so no later lookup gets a freed pointer.
    INTvs_set_data(incoming, g_webAppSlot, nullptr);
    delete entry;
    logCatalogue(VQ_LOG_INFORM, "ERR_WEBAPP_VSINIT_FAILED",
                 "Internal Error: Failed to initialize web application environment (%s) for "
                 "virtual server (%s)",
                 file, id);
    return VQ_REQ_ABORTED;
}

// Gives up one use of the entry and closes the applications with the last one. A server without an
// entry has nothing to close, which counts as success.
int WebAppVSDestroy(VqVirtualServer* outgoing) {
    WebAppVSEntry* entry = webAppEntryOf(outgoing);
    if (entry == nullptr) return VQ_REQ_PROCEED;
    // With a count of 2 the first call leaves 1 and returns; the next reaches 0 and goes on to
    // close.
    if (--entry->useCount > 0) return VQ_REQ_PROCEED;
    logCatalogue(VQ_LOG_INFORM, "INFO_WEBAPP_VSDESTROY_CALLED",
                 "Closing web application environment for virtual server (%s)",
                 INTvs_get_id(outgoing));
    // The close still takes the entry, so it comes before the slot is cleared and the entry
    // deleted.
    VqServletServerImpl::_inst.doWebAppVSClose(outgoing, entry);
    INTvs_set_data(outgoing, g_webAppSlot, nullptr);
    delete entry;
    return VQ_REQ_PROCEED;
}
