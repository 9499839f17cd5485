// An open file descriptor that closes itself: the folders a walk holds open while it descends,
// and the files a comparison reads.
#ifndef MURVANE_DESCRIPTOR_H
#define MURVANE_DESCRIPTOR_H

#include <errno.h>
#include <unistd.h>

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
            // Closing must not hide the failure a caller is about to report.
            int saved = errno;
            close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    // Hands the descriptor over without closing it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

#endif
