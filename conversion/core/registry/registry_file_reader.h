// Reads the registry text files: white-space-separated tokens in fixed-size entries, with
// comments that start at a "/" token before an entry and run to the end of the line.
#ifndef VQ_CONVERSION_REGISTRY_FILE_READER_H
#define VQ_CONVERSION_REGISTRY_FILE_READER_H

#include <cstdio>

#include "registry_entry.h"

class TRegistryFileReader {
  public:
    static constexpr int kMaxTokens = 5;

    enum Result { kEntry, kEnd, kRefused };

    explicit TRegistryFileReader(std::FILE* file) : file_(file) {}

    // Reads the next entry of `count` tokens into tokens_. An entry with a token longer than 63
    // bytes, or one that the end of the file cuts short, is refused: names are never truncated.
    Result next(int count);

    const char* token(int i) const { return tokens_[i]; }

  private:
    // Reads one token; false at the end of the file. Sets `tooLong` when it did not fit.
    bool readToken(char* out, bool* tooLong, bool* isComment, bool commentAllowed);
    void skipLine();

    std::FILE* file_;
    char tokens_[kMaxTokens][kNlsNameSize];
};

#endif
