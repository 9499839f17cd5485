// vq::Descriptor: an open file descriptor that closes itself, for the walks that hold folders open
// by descriptor while they descend and the files they read. Closing keeps errno, so a failure a
// caller is about to report is not hidden by the close.
#ifndef VQCOMMON_DESCRIPTOR_H
#define VQCOMMON_DESCRIPTOR_H

#include <errno.h>
#include <unistd.h>

namespace vq {

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor held and holds `fd` instead.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    // Hands the descriptor over without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

}  // namespace vq

#endif
