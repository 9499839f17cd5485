/* The process-wide install log, for C and C++ callers alike.
 * Each line is appended as "[%y/%m/%d:%H:%M:%S] - " (local time), then "[component] level ",
 * then the text, and the file is closed again after every line. */
#ifndef VQ_SETUP_LOG_H
#define VQ_SETUP_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* The levels: "Info", "Warning", "Success", "Start" and "Fatal". */
extern const char INFO[];
extern const char WARN[];
extern const char SUCCESS[];
extern const char START[];
extern const char FATAL[];

/* The first call opens the process's log at `path` (appending one empty line); later calls leave
 * it as it is. Returns 1 when the process has a usable log, else 0. */
int setupSetLogFile(const char* path);

/* Formats the text (printf rules) and appends it as one line. Returns 0 when setupSetLogFile was
 * never called, else 1. `level` and `component` may be null. Long texts are not cut. */
int setupLogMessage(const char* level, const char* component, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* With a path, appends "[stamp] - text" to that file, apart from the process's log; without,
 * appends `text` to the process's log without level or component. Returns 1. */
int setupLog(const char* path, const char* text);

#ifdef __cplusplus
}
#endif

#endif
