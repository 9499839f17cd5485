// An answer's bytes between the worker that writes them and the connection that sends them:
// memory first, then a temporary file that is unlinked from the start (O_TMPFILE where the file
// system has it), emptied each time the connection catches up with it.
#include "answer_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vqhost {

namespace {

int openTemporary(const std::string& folder) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + "/vq-httpd-answer-XXXXXX";
    fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

}  // namespace

AnswerQueue::~AnswerQueue() {
    if (file_ >= 0) close(file_);
}

std::string AnswerQueue::folder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

bool AnswerQueue::append(const char* data, size_t size, std::string& why) {
    if (size == 0) return true;
    // Once bytes wait in the file, later ones follow them there.
    if (fileWritten_ > fileRead_ || inMemory_ + size > kMemoryLimit) return spill(data, size, why);
    chunks_.emplace_back(data, size);
    inMemory_ += size;
    return true;
}

bool AnswerQueue::spill(const char* data, size_t size, std::string& why) {
    if (file_ < 0 && (file_ = openTemporary(folder())) < 0) {
        why = "cannot make a temporary file in " + folder() + ": " + strerror(errno);
        return false;
    }
    for (size_t done = 0; done < size;) {
        ssize_t n = pwrite(file_, data + done, size - done, fileWritten_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = "cannot write a temporary file in " + folder() + ": " +
                  strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += size_t(n);
        fileWritten_ += n;
    }
    return true;
}

ssize_t AnswerQueue::take(char* buffer, size_t max) {
    size_t n = 0;
    while (n < max && !chunks_.empty()) {
        std::string& front = chunks_.front();
        size_t part = std::min(max - n, front.size() - chunkOffset_);
        std::memcpy(buffer + n, front.data() + chunkOffset_, part);
        n += part;
        chunkOffset_ += part;
        if (chunkOffset_ == front.size()) {
            chunks_.pop_front();
            chunkOffset_ = 0;
        }
    }
    inMemory_ -= n;
    if (n > 0 || fileRead_ == fileWritten_) return ssize_t(n);
    ssize_t got;
    do {
        got = pread(file_, buffer, size_t(std::min<off_t>(off_t(max), fileWritten_ - fileRead_)),
                    fileRead_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return -1;
    fileRead_ += got;
    // Caught up: the file's blocks go back to the disk and it is written from its start again.
    if (fileRead_ == fileWritten_ && ftruncate(file_, 0) == 0) fileRead_ = fileWritten_ = 0;
    return got;
}

}  // namespace vqhost
