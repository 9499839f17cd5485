// ExtractionLog: a component's extraction log held open while its archive is extracted: the
// format-0 info file of "<path>   <crc>" lines, with an index from path to entry so that each
// lookup and update costs the same however long the log is.
#ifndef VQ_EXTRACTION_LOG_H
#define VQ_EXTRACTION_LOG_H

#include <string>
#include <unordered_map>

#include "setupkit/info_tree.h"

class ExtractionLog {
  public:
    // Reads the whole lines of `path` (a missing file gives an empty log).
    explicit ExtractionLog(const char* path);
    ~ExtractionLog();
    ExtractionLog(const ExtractionLog&) = delete;
    ExtractionLog& operator=(const ExtractionLog&) = delete;

    // The value of the first entry of that path, compared without regard to case as every
    // info-file name is (so "README" and "readme" share one entry), or null.
    const char* value(const char* path) const;
    // Replaces the first entry's value, or appends the entry.
    void record(const char* path, const char* value);
    int size() const;
    // The path of entry i as it was recorded (escapes undone), or "" out of range.
    std::string path(int i) const;
    // Writes the log in format 0, replacing the file whole; 0 on success, -1 when it could not be
    // written whole (the old file stays as it was).
    int write(const char* path) const;

    // A path as a log line's name: a blank, a tab or other control character, '=', ':', '?' and
    // the escape character '\\' itself (and a '#' or '[' that would begin the line) become '\\'
    // and two hexadecimal digits, since a name ends at the first of them; other paths stay as they
    // are, so logs written before read as they did. unescape undoes it.
    static std::string escape(const char* path);
    static std::string unescape(const char* name);

  private:
    static std::string key(const std::string& name);
    ADM_piTree* tree_;
    std::unordered_map<std::string, int> firstEntry_;
};

#endif
