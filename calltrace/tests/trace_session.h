// A tracer's view of abi_pessark.so.1 for the tests: the library opened as the tracer opens it,
// interceptors installed over the fake libpessark, and the trace stream read back as text.
#ifndef CALLTRACE_TRACE_SESSION_H
#define CALLTRACE_TRACE_SESSION_H

#include <cstdio>
#include <string>

class TraceSession {
  public:
    // Opens the library, points the trace stream at memory and puts the fake libpessark, the
    // lock's watch and the printer's test settings back to their defaults.
    TraceSession();
    ~TraceSession();
    TraceSession(const TraceSession&) = delete;
    TraceSession& operator=(const TraceSession&) = delete;

    // dlerror's text when the library did not open, else empty.
    const std::string& loadError() const { return loadError_; }

    // The interceptor for the named function with real installed; nullptr without an installer.
    template <typename Function>
    Function install(const std::string& name, Function real, int verbose) {
        void* interceptor = installRaw(name, reinterpret_cast<void*>(real), verbose);
        return reinterpret_cast<Function>(interceptor);
    }

    // What the interceptors have written so far.
    std::string text();

  private:
    void* installRaw(const std::string& name, void* real, int verbose);

    void* library_ = nullptr;
    std::string loadError_;
    FILE* savedStream_ = nullptr;
    FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

#endif
