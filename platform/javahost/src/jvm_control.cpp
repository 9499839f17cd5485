// The process's one JVM: made from the server's configuration on first use and kept until the
// process ends (a JVM cannot be made again once destroyed), plus the Java side's settings.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "host_c.h"
#include "jvm_control.h"
#include "jvm_control_internal.h"
#include "vqapi.h"

namespace {

// Held through the whole creation, so that threads asking for the JVM together make one and the
// rest wait for it.
std::mutex createMutex;
// Published with release and read with acquire, so current() needs no lock once the JVM is known.
std::atomic<JavaVM*> knownVm{nullptr};

// Guards the flag and the list below, which setCatchSignals changes together.
std::mutex signalsMutex;
int signalsFlag = 0;
std::string signalsList;

// The folder this library was loaded from: the installed engine jar and plug-in folder are found
// from it, wherever the installation was put.
std::string libraryFolder() {
    Dl_info info;
    // The address of a function in this library lets dladdr name the file that holds it. If it
    // cannot, the current folder is used.
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    std::string path = info.dli_fname;
    // "/opt/a/lib/x.so" gives "/opt/a/lib"; a name without a slash gives ".".
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Joins with ':', the separator of JVM paths on this platform: "a" and "b" give "a:b", and no
// parts give an empty text.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += ':';
        text += part;
    }
    return text;
}

// Every value the server's configuration gives one of the JVM's keywords, in order.
std::vector<std::string> serverValues(const char* keyword) {
    std::vector<std::string> values;
    // The configuration is asked for index 0, 1, 2 and so on until it answers null, which is the
    // one way out of the loop.
    for (int i = 0;; ++i) {
        const char* value = INTconf_jvm_value(keyword, i);
        if (value == nullptr) return values;
        values.emplace_back(value);
    }
}

}  // namespace

namespace vqjava {
std::atomic<JavaVM*> testVm{nullptr};
}  // namespace vqjava

JvmSettings JvmSettings::fromServer() {
    JvmSettings settings;
    const std::string here = libraryFolder();
    // Only the first value counts. It replaces the installed jar's path, and either one stands
    // ahead of the JvmClassPath entries.
    const char* jar = INTconf_jvm_value("JvmEngineJar", 0);
    settings.classPath.push_back(jar != nullptr ? std::string(jar)
                                                : here + "/" VQ_LIBDIR_TO_DATADIR
                                                         "/vq-httpd/servletengine.jar");
    std::vector<std::string> more = serverValues("JvmClassPath");
    settings.classPath.insert(settings.classPath.end(), more.begin(), more.end());
    settings.libraryPath = serverValues("JvmLibraryPath");
    const char* checkJni = INTconf_jvm_value("JvmCheckJni", 0);
    // Just the exact text "yes" turns the checks on; "Yes" or "1" leaves them off.
    settings.checkJni = checkJni != nullptr && std::string(checkJni) == "yes";
    settings.options = serverValues("JvmOption");
    // The installed plug-in folder is a fallback: a configured JvmLibraryPath replaces it and is
    // not added to it.
    if (settings.libraryPath.empty()) settings.libraryPath.push_back(here + "/vq-httpd/plugins");
    return settings;
}

// Looks in three places in order: the tests' JVM, the one already known, then the JNI library,
// which also finds a JVM made elsewhere in the process. It never creates one and gives null if
// there is none.
JavaVM* JVMControl::current() {
    if (JavaVM* vm = vqjava::testVm.load()) return vm;
    if (JavaVM* vm = knownVm.load(std::memory_order_acquire)) return vm;
    JavaVM* vm = nullptr;
    jsize count = 0;
    if (JNI_GetCreatedJavaVMs(&vm, 1, &count) != JNI_OK || count < 1) return nullptr;
    // Threads arriving here together store the same pointer, as a process has one JVM.
    knownVm.store(vm, std::memory_order_release);
    return vm;
}

JavaVM* JVMControl::acquire() {
    return acquire(JvmSettings::fromServer());
}

// Gives the existing JVM or creates it. The settings matter only to the call that creates it;
// later calls get the same JVM whatever they pass.
JavaVM* JVMControl::acquire(const JvmSettings& settings) {
    std::lock_guard<std::mutex> guard(createMutex);
    // Checked under the lock, so a thread that waited while another created the JVM takes that
    // one. current() does not use createMutex and cannot deadlock here.
    if (JavaVM* vm = current()) return vm;
    // -Xrs makes the JVM leave shutdown signals such as SIGTERM to the process that hosts it.
    std::vector<std::string> texts = {"-Djava.class.path=" + joined(settings.classPath),
                                      "-Djava.library.path=" + joined(settings.libraryPath),
                                      "-Xrs"};
    if (settings.checkJni) texts.push_back("-Xcheck:jni");
    texts.insert(texts.end(), settings.options.begin(), settings.options.end());
    std::vector<JavaVMOption> options(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // The options point into the strings of texts, so texts must not grow or change between
        // here and the end of JNI_CreateJavaVM.
        options[i].optionString = &texts[i][0];
        options[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = jint(options.size());
    args.options = options.data();
    // An option the JVM does not know makes the creation fail instead of being passed over; the
    // report below then lists the options used.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    void* env = nullptr;
    jint rc = JNI_CreateJavaVM(&vm, &env, &args);
    if (rc != JNI_OK) {
        INTlog_ereport(VQ_LOG_CATASTROPHE, "the JVM could not be created (error %d) with %s",
                       int(rc), joined(texts).c_str());
        return nullptr;
    }
    knownVm.store(vm, std::memory_order_release);
    // The creating thread is attached by the creation; if it is a worker, its end detaches it.
    vqjava::detachWhenThreadEnds(vm);
    INTlog_ereport(VQ_LOG_INFORM, "JVM created with class path %s",
                   joined(settings.classPath).c_str());
    return vm;
}

int JVMControl::traceLevel() {
    const char* text = INTconf_getstring("JvmTraceLevel");
    // atoi gives 0 for a text that does not start with a number, the same as for a missing
    // setting.
    return text != nullptr ? std::atoi(text) : 0;
}

int JVMControl::isStickyAttach() {
    return INTconf_getboolean("JvmStickyAttach", 1);
}

int JVMControl::isSerializeFirstRequest() {
    return INTconf_getboolean("JvmSerializeFirstRequest", 0);
}

int JVMControl::isThreadRecyclingDisabled() {
    return INTconf_getboolean("JvmThreadRecyclingDisabled", 0);
}

void JVMControl::setCatchSignals(int flag, const char* signals) {
    // The lock keeps flag and list in step while they are written. The two getters lock
    // separately, so a change between them can pair an old flag with a new list.
    std::lock_guard<std::mutex> guard(signalsMutex);
    signalsFlag = flag;
    signalsList = signals != nullptr ? signals : "";
}

int JVMControl::catchSignalsFlag() {
    std::lock_guard<std::mutex> guard(signalsMutex);
    return signalsFlag;
}

std::string JVMControl::catchSignalsList() {
    // The copy that is returned is made while the lock is held, so the caller's string is
    // unaffected by later changes.
    std::lock_guard<std::mutex> guard(signalsMutex);
    return signalsList;
}
