// InstallLog: the append-only install log behind setupSetLogFile and setupLogMessage.
// One log per process; the file is opened for each line only, so it is complete after every line.
#ifndef VQ_INSTALL_LOG_H
#define VQ_INSTALL_LOG_H

#include "setupkit/setup_bool.h"
#include "setupkit/setup_log.h"

class InstallLog {
  public:
    // Opens `path` as the process's log when no log is open yet (valid), else does nothing.
    explicit InstallLog(const char* path);
    // Ends the process's log when this object opened it.
    ~InstallLog();
    InstallLog(const InstallLog&) = delete;
    InstallLog& operator=(const InstallLog&) = delete;

    Bool isValid() const { return valid; }

    // Appends one line to the process's log; nothing happens while no log is open.
    void logMessage(const char* level, const char* component, const char* format, ...)
#ifdef __GNUC__
        __attribute__((format(printf, 4, 5)))
#endif
        ;
    // Logs "Log starts <ctime>" at level "Info".
    void logTime(const char* component);
    // Appends "[stamp] - text" to `path`, apart from the process's log.
    static void log(const char* path, const char* text);

  private:
    static char* _logFile;
    // NOLINTBEGIN(readability-identifier-naming): the design names the log's state valid
    int valid;
    // NOLINTEND(readability-identifier-naming)
};

#endif
