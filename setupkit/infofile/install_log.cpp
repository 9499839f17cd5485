// The install log: time-stamped lines appended to one file per process, each written with a
// single append so that lines of separate writers do not mix inside a line.
#include "setupkit/install_log.h"
#include "setupkit/kit_memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

extern "C" {
const char INFO[] = "Info";
const char WARN[] = "Warning";
const char SUCCESS[] = "Success";
const char START[] = "Start";
const char FATAL[] = "Fatal";
}

char* InstallLog::_logFile = nullptr;

namespace {

InstallLog* processLog = nullptr;

// printf into a string of whatever length the text needs.
std::string formatText(const char* format, va_list args) {
    if (format == nullptr) return std::string();
    va_list sizing;
    va_copy(sizing, args);
    int n = vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string timeStamp() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stamp[64];
    strftime(stamp, sizeof stamp, "[%y/%m/%d:%H:%M:%S] - ", &local);
    return stamp;
}

void appendLine(const char* path, const std::string& line) {
    FILE* out = fopen(path, "a");
    if (out == nullptr) return;
    fwrite(line.data(), 1, line.size(), out);
    fclose(out);
}

std::string prefix(const char* level, const char* component) {
    std::string out;
    if (component != nullptr) out += "[" + std::string(component) + "] ";
    if (level != nullptr) out += std::string(level) + " ";
    return out;
}

}  // namespace

InstallLog::InstallLog(const char* path) : valid(0) {
    if (path == nullptr || _logFile != nullptr) return;
    FILE* out = fopen(path, "a");
    if (out == nullptr) return;
    fputc('\n', out);
    fclose(out);
    _logFile = vq::duplicate(path);
    valid = 1;
}

InstallLog::~InstallLog() {
    // Only the object that opened the log ends it; a stray invalid object must not cut the
    // process's log short.
    if (!valid) return;
    free(_logFile);
    _logFile = nullptr;
}

void InstallLog::logMessage(const char* level, const char* component, const char* format, ...) {
    if (_logFile == nullptr) return;
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    appendLine(_logFile, timeStamp() + prefix(level, component) + text + "\n");
}

void InstallLog::logTime(const char* component) {
    time_t now = time(nullptr);
    char when[64];
    ctime_r(&now, when);
    when[strcspn(when, "\n")] = '\0';
    logMessage(INFO, component, "Log starts %s", when);
}

void InstallLog::log(const char* path, const char* text) {
    if (path == nullptr) return;
    appendLine(path, timeStamp() + (text != nullptr ? text : "") + "\n");
}

extern "C" int setupSetLogFile(const char* path) {
    // The log lives to the end of the run, like the program's other process-wide state.
    if (processLog == nullptr) processLog = new InstallLog(path);
    return processLog->isValid();
}

extern "C" int setupLogMessage(const char* level, const char* component, const char* format, ...) {
    if (processLog == nullptr) return 0;
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    // Already formatted: a '%' in the text must not be read as a directive again.
    processLog->logMessage(level, component, "%s", text.c_str());
    return 1;
}

extern "C" int setupLog(const char* path, const char* text) {
    if (path != nullptr)
        InstallLog::log(path, text);
    else
        setupLogMessage(nullptr, nullptr, "%s", text != nullptr ? text : "");
    return 1;
}
