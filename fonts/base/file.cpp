// file: descriptors shared between copies, each direction at its own position.
#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessmer {
namespace {

using fileerror = file::fileerror;

[[noreturn]] void systemError(int error) {
    throw fileerror(fileerror::kSystemerror, string(std::strerror(error)));
}

file::FileRep* retain(file::FileRep* rep) {
    rep->count.fetch_add(1, std::memory_order_relaxed);
    return rep;
}

// The last holder closes the descriptor and deletes the representation. The dummy is skipped, so
// its count only rises and it outlives every file.
void release(file::FileRep* rep) {
    if (rep == file::dummyFile()) return;
    if (rep->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (rep->fd != -1) ::close(rep->fd);
        delete rep;
    }
}

// Brings the descriptor's offset to pos unless it is already there.
void seekTo(int fd, long pos) {
    // Reads and writes share one descriptor offset, so it may stand where the other direction left
    // it.
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at == -1) systemError(errno);
    if (at != pos && ::lseek(fd, pos, SEEK_SET) == -1) systemError(errno);
}

}  // namespace

// Stands for "no file open": its fd of -1 is what open() tests, and it lets rep_ always point at
// something.
file::FileRep* file::dummyFile() {
    static FileRep* const kDummy = new FileRep{{1}, filename(), -1, readonly, 0, 0};
    return kDummy;
}

file::file() : rep_(retain(dummyFile())) {}

// rep_ must hold the dummy before assign() runs, because install() releases whatever it finds
// there. If assign() throws, rep_ is the dummy again and nothing leaks.
file::file(const filename& n, fileaccess m) : rep_(retain(dummyFile())) {
    assign(n, m);
}

file::file(const file& f) : rep_(retain(f.rep_)) {}

file::~file() {
    release(rep_);
}

// Takes over a reference the caller has already counted: a retained representation, or a new one
// whose count starts at 1.
void file::install(FileRep* rep) {
    FileRep* old = rep_;
    rep_ = rep;
    release(old);
}

file& file::assign(const filename& n, fileaccess m) {
    filename name(n);  // n may belong to this file's own representation
    // Lets go of the old file first, so any failure below leaves this object uninitialized rather
    // than on its former file.
    install(retain(dummyFile()));
    int flags = O_CLOEXEC;
    switch (m) {
        case readonly:
            flags |= O_RDONLY;
            break;
        case readwrite:
            // Created when missing, but with no O_TRUNC an existing file keeps its contents.
            flags |= O_RDWR | O_CREAT;
            break;
        case writeonly:
            flags |= O_WRONLY | O_CREAT;
            break;
        default:
            throw fileerror(fileerror::kUnknownmode, string("Unknown file mode"));
    }
    // Opened without blocking, and only a regular file is kept: a FIFO would stall the open or
    // the first read, and a device such as /dev/zero would never end. (A regular file ignores
    // the flag.)
    int fd;
    do {
        fd = ::open(name.full().c_str(), flags | O_NONBLOCK, 0644);
    } while (fd == -1 && errno == EINTR);
    if (fd == -1) systemError(errno);
    struct stat st {};
    // errno is saved here because the close below may overwrite it. A directory reports EISDIR and
    // other non-regular files EINVAL.
    int refused = ::fstat(fd, &st) != 0 ? errno
                  : S_ISREG(st.st_mode) ? 0
                  : S_ISDIR(st.st_mode) ? EISDIR
                                        : EINVAL;
    if (refused != 0) {
        ::close(fd);
        systemError(refused);
    }
    // Until a FileRep holds fd nothing else would close it, so a throw while building one must.
    try {
        install(new FileRep{{1}, name, fd, m, 0, 0});
    } catch (...) {
        ::close(fd);
        throw;
    }
    return *this;
}

// Both objects then share one representation, including the read and write positions: moving one
// moves the other.
file& file::assign(const file& f) {
    if (f.rep_ != rep_) install(retain(f.rep_));
    return *this;
}

// The gate for every operation that needs a descriptor; throws kNotinitialized while the dummy is
// installed.
const file::FileRep& file::open() const {
    if (rep_->fd == -1)
        throw fileerror(fileerror::kNotinitialized, string("File is not initialized"));
    return *rep_;
}

file::FileRep& file::open() {
    return const_cast<FileRep&>(static_cast<const file*>(this)->open());
}

long file::length() const {
    struct stat st;
    if (::fstat(open().fd, &st) != 0) systemError(errno);
    return static_cast<long>(st.st_size);
}

long file::readpos() const {
    return open().readpos;
}
long file::writepos() const {
    return open().writepos;
}
// Only records the position; the descriptor moves at the next blockread().
void file::setreadpos(long pos) {
    open().readpos = pos;
}
void file::setwritepos(long pos) {
    open().writepos = pos;
}

// Compares with the current size on each call, so a file that grows can stop being at its end. An
// empty file is at its end at once.
bool file::eof() const {
    return open().readpos >= length();
}

void file::truncate(long n) {
    if (::ftruncate(open().fd, n) != 0) systemError(errno);
}

void file::setmode(unsigned long bits) {
    if (::fchmod(open().fd, static_cast<mode_t>(bits)) != 0) systemError(errno);
}

// Detaches this object only; the descriptor closes when the last copy lets go. The open() call
// makes closing an uninitialized file throw.
void file::close() {
    open();
    install(retain(dummyFile()));
}

namespace {

// One read or write at this direction's position, which then advances by the count moved.
template <typename Transfer>
unsigned transferAt(int fd, long& pos, Transfer transfer) {
    // Sought once, before the retry loop: a call that fails with EINTR has moved no bytes, so the
    // offset still holds.
    seekTo(fd, pos);
    ssize_t moved;
    do moved = transfer();
    while (moved == -1 && errno == EINTR);
    if (moved == -1) systemError(errno);
    // Advances by what was really moved, which may be less than asked: a read of 100 with 30 bytes
    // left adds 30, and the next returns 0.
    pos += moved;
    return static_cast<unsigned>(moved);
}

}  // namespace

// May return fewer than n bytes, and 0 at the end of the file; callers needing all n must loop.
unsigned file::blockread(void* p, unsigned n) {
    FileRep& rep = open();
    if (rep.mode == writeonly)
        throw fileerror(fileerror::kWrongaccess,
                        string("Attempting to read from a write-only file"));
    return transferAt(rep.fd, rep.readpos, [&] { return ::read(rep.fd, p, n); });
}

unsigned file::blockwrite(const void* p, unsigned n) {
    FileRep& rep = open();
    if (rep.mode == readonly)
        throw fileerror(fileerror::kWrongaccess, string("Attempting to write to a read-only file"));
    return transferAt(rep.fd, rep.writepos, [&] { return ::write(rep.fd, p, n); });
}

}  // namespace tessmer
