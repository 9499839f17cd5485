// The part of a generated answer that waits for its client to read it: up to 1 MiB in memory,
// the rest in an unlinked temporary file, so a client that stops reading holds neither the
// worker that writes the answer nor more memory than that.
#ifndef VQHOST_ANSWER_QUEUE_H
#define VQHOST_ANSWER_QUEUE_H

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <string>

namespace vqhost {

class AnswerQueue {
  public:
    static constexpr size_t kMemoryLimit = size_t(1) << 20;

    AnswerQueue() = default;
    ~AnswerQueue();
    AnswerQueue(const AnswerQueue&) = delete;
    AnswerQueue& operator=(const AnswerQueue&) = delete;

    // Keeps the bytes after those already kept; false, with the reason, when the temporary file
    // cannot be made or written (a full disk): the bytes are lost.
    bool append(const char* data, size_t size, std::string& why);
    // Up to max of the oldest bytes kept, which leave the queue; 0 when none waits, -1 when the
    // temporary file cannot be read.
    ssize_t take(char* buffer, size_t max);
    bool empty() const { return inMemory_ == 0 && fileRead_ == fileWritten_; }
    // The folder of the temporary files: $TMPDIR, or /tmp.
    static std::string folder();

  private:
    bool spill(const char* data, size_t size, std::string& why);

    std::deque<std::string> chunks_;
    size_t chunkOffset_ = 0;
    size_t inMemory_ = 0;
    int file_ = -1;
    off_t fileRead_ = 0;
    off_t fileWritten_ = 0;
};

}  // namespace vqhost

#endif
