// The web server's control of its JVM (libVqJvmControl): JVMControl creates the one JVM of the
// process from the server's configuration and answers the Java side's settings; a JvmCall scope
// gives the calling thread a JNI environment, attaching it to the JVM when needed.
#ifndef JVM_CONTROL_H
#define JVM_CONTROL_H

#include <jni.h>

#include <string>
#include <vector>

// What the JVM is created with.
struct JvmSettings {
    std::vector<std::string> classPath;    // the servlet engine's jar first
    std::vector<std::string> libraryPath;  // java.library.path: where System.loadLibrary looks
    bool checkJni = false;                 // -Xcheck:jni
    std::vector<std::string> options;      // further options, as given

    // The settings of the server's configuration in force (JvmEngineJar, JvmClassPath,
    // JvmLibraryPath, JvmCheckJni, JvmOption lines), with the installed engine jar and plug-in
    // folder where the configuration names none.
    static JvmSettings fromServer();
};

class JVMControl {
  public:
    // The process's JVM: the one that exists, else one created (with -Xrs always, since the
    // server owns the termination signals). The creating thread stays attached, and is detached
    // when it ends. Null, with the reason logged at degree 4, when no JVM can be created.
    static JavaVM* acquire();
    static JavaVM* acquire(const JvmSettings& settings);
    // The process's JVM, or null when none has been created.
    static JavaVM* current();

    // The Java side's settings, from the server's Setting lines.
    static int traceLevel();                 // JvmTraceLevel, 0
    static int isStickyAttach();             // JvmStickyAttach, yes
    static int isSerializeFirstRequest();    // JvmSerializeFirstRequest, no
    static int isThreadRecyclingDisabled();  // JvmThreadRecyclingDisabled, no

    // Records which signals the Java side asked the server to catch. Nothing is installed: the
    // JVM owns SIGSEGV, SIGBUS, SIGFPE and SIGILL, and another handler would break it.
    static void setCatchSignals(int flag, const char* signals);
    static int catchSignalsFlag();
    static std::string catchSignalsList();  // "" when never set or set with null
};

// A scope in which the calling thread can use the JVM. With attach 1 a thread not yet attached is
// attached (as a daemon, so the JVM never waits for server threads); a sticky attach stays until
// the thread ends, any other is undone when the scope closes. A thread already attached, or a
// scope inside another, changes nothing. env() is null when no JVM exists or attaching failed.
class JvmCall {
  public:
    JvmCall(int attach, int sticky);
    ~JvmCall();
    JvmCall(const JvmCall&) = delete;
    JvmCall& operator=(const JvmCall&) = delete;

    JNIEnv* env() const { return env_; }
    operator JNIEnv*() const { return env_; }

  private:
    JavaVM* vm_ = nullptr;
    JNIEnv* env_ = nullptr;
    bool detachAtEnd_ = false;
};

#endif
