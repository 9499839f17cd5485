// The error log and the message catalogue. Every line is written whole under one lock, so lines
// of several threads never mix.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "host_internal.h"

namespace {

// Writes time-stamped log lines to a file or standard error, and keeps a table of message texts
// loaded from key=value files. Formatted reports pass from INTlog_ereport through INTereport_v to
// logLine, which builds the line before taking logMutex and holds it only to write. The catalogue
// has its own mutex, so looking up a text never waits for log output.
std::mutex logMutex;
FILE* logFile = nullptr;  // null: standard error

std::mutex catalogueMutex;
std::map<std::string, std::string> catalogue;

const char* const kDegreeNames[] = {"warning",     "config", "security", "failure",
                                    "catastrophe", "info",   "verbose"};

}  // namespace

namespace vqhost {

bool openErrorLog(const std::string& path) {
    // Opened before the old log is closed: if this fails, logging goes on where it was.
    FILE* f = std::fopen(path.c_str(), "a");
    if (f == nullptr) return false;
    std::lock_guard<std::mutex> guard(logMutex);
    if (logFile != nullptr) std::fclose(logFile);
    logFile = f;
    return true;
}

void logLine(int degree, const std::string& text) {
    char stamp[64];
    time_t now = time(nullptr);
    struct tm tm;
    gmtime_r(&now, &tm);
    strftime(stamp, sizeof stamp, "%d/%b/%Y:%H:%M:%S +0000", &tm);
    // The degree indexes the name table unchecked, so a direct caller must pass one that has a
    // name; INTereport_v tests the range before it calls.
    std::string line = std::string("[") + stamp + "] " + kDegreeNames[degree] + " (" +
                       std::to_string(getpid()) + "): " + text + "\n";
    std::lock_guard<std::mutex> guard(logMutex);
    FILE* f = logFile != nullptr ? logFile : stderr;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
}

void clearCatalogue() {
    std::lock_guard<std::mutex> guard(catalogueMutex);
    catalogue.clear();
}

}  // namespace vqhost

extern "C" int INTereport_v(int degree, const char* format, va_list args) {
    if (degree < VQ_LOG_WARN || degree > VQ_LOG_VERBOSE || format == nullptr) return -1;
    va_list copy;
    // The measuring pass uses up the list it is given, so it gets a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return -1;
    // One byte more for the terminator vsnprintf writes: for "abc", n is 3, the buffer 4, and the
    // resize below drops the zero again.
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(size_t(n));
    vqhost::logLine(degree, text);
    return 0;
}

extern "C" int INTlog_ereport(int degree, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int rc = INTereport_v(degree, format, args);
    va_end(args);
    return rc;
}

extern "C" int rb_init(const char* path) {
    if (path == nullptr) return -1;
    std::ifstream in(path);
    if (!in) return -1;
    // Filled without the lock, then merged in one step, so readers never see half a file. A key
    // repeated in the file keeps its last value.
    std::map<std::string, std::string> read;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line[first] == '!') continue;
        size_t eq = line.find('=', first);
        if (eq == std::string::npos) continue;
        // For " a.b = x=y", first is 1 and eq is 5: the key "a.b " is trimmed to "a.b", while the
        // value keeps everything after the first equals sign, " x=y", leading space included.
        std::string key = line.substr(first, eq - first);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        read[key] = line.substr(eq + 1);
    }
    std::lock_guard<std::mutex> guard(catalogueMutex);
    // Merges over what earlier files loaded: equal keys are replaced, the others stay until
    // clearCatalogue.
    for (auto& kv : read) catalogue[kv.first] = kv.second;
    return 0;
}

extern "C" char* rb_getProp(const char* key, const char* defaultText) {
    if (key != nullptr) {
        std::lock_guard<std::mutex> guard(catalogueMutex);
        auto it = catalogue.find(key);
        // A copy, since the entry may be replaced or cleared once the lock is gone. The caller
        // frees it, as it does the copied default below.
        if (it != catalogue.end()) return strdup(it->second.c_str());
    }
    return defaultText == nullptr ? nullptr : strdup(defaultText);
}

extern "C" const char* INTsystem_errmsg(void) {
    // One buffer per thread, so a returned text can be overwritten by the same thread's next call
    // but not by another thread.
    thread_local char buf[256];
    int err = errno;
    const char* text = strerror_r(err, buf, sizeof buf);  // the GNU form may return a static text
    return text;
}
