// Hands bytes to code that reads named files only: the bytes go into an anonymous memory file,
// named "/proc/self/fd/N" while the object lives.
#ifndef TESSMER_TESTS_MEMORY_SOURCE_H
#define TESSMER_TESTS_MEMORY_SOURCE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace tessmer_test {

class MemorySource {
  public:
    MemorySource(const void* data, size_t size) : fd_(memfd_create("tessmer-test", MFD_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("memfd_create failed");
        auto p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = ::write(fd_, p, size);
            if (n <= 0) throw std::runtime_error("writing the memory file failed");
            p += n;
            size -= static_cast<size_t>(n);
        }
        name_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    explicit MemorySource(const std::string& text) : MemorySource(text.data(), text.size()) {}
    ~MemorySource() { ::close(fd_); }
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    const std::string& name() const { return name_; }

  private:
    int fd_;
    std::string name_;
};

}  // namespace tessmer_test

#endif
