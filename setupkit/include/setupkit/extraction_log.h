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
    // Reads `path` (a missing file gives an empty log).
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
    // Writes the log in format 0; 0 on success, -1 when the file cannot be opened.
    int write(const char* path) const;

  private:
    static std::string key(const char* path);
    ADM_piTree* tree;
    std::unordered_map<std::string, int> firstEntry;
};

#endif
