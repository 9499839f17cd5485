// The session store's file: made fresh and private, fully allocated, mapped shared, and removed
// again only while the path still names the file this store made.
#include "session_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vqsession {

namespace {

const char kMagic[8] = {'V', 'Q', 'S', 'E', 'S', 'S', '\0', '\1'};

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

SessionFile::~SessionFile() {
    discard();
}

void SessionFile::discard() {
    if (map_ != nullptr) munmap(map_, size_);
    map_ = nullptr;
    if (fd_ >= 0) {
        struct stat ours, named;
        // Another file put at the path since is left alone.
        if (fstat(fd_, &ours) == 0 && lstat(path_.c_str(), &named) == 0 &&
            ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
            unlink(path_.c_str());
        close(fd_);
    }
    fd_ = -1;
}

std::string SessionFile::create(const std::string& folder, const std::string& name,
                                unsigned blockSize, unsigned slots, unsigned valuesPerSession,
                                unsigned timeout, unsigned recorded) {
    discard();
    std::string why = make(folder, name, blockSize, slots, valuesPerSession, timeout, recorded);
    // What a failed attempt made goes, so that it neither takes space nor is taken for a store.
    if (!why.empty()) {
        discard();
        path_.clear();
    }
    return why;
}

std::string SessionFile::make(const std::string& folder, const std::string& name,
                              unsigned blockSize, unsigned slots, unsigned valuesPerSession,
                              unsigned timeout, unsigned recorded) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.size() > 200)
        return "the store name \"" + name + "\" cannot name a file";
    if (blockSize == 0 || slots == 0) return "a store needs a block size and slots above 0";
    const size_t block = (size_t(blockSize) + 7) & ~size_t(7);
    const size_t slotSize = sizeof(SlotRecord) + block;
    if (slotSize > UINT32_MAX || (SIZE_MAX - sizeof(FileHeader)) / slotSize < slots)
        return "a store of " + std::to_string(slots) + " slots of " + std::to_string(blockSize) +
               " bytes is too large";
    const size_t size = sizeof(FileHeader) + slotSize * slots;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "the store folder " + folder + " is not a folder";

    path_ = folder + "/" + name + ".sessions";
    // A file left by an earlier run (or anything else at the path) goes; the new one is made
    // exclusively, so a link planted between the two steps is refused rather than followed.
    if (unlink(path_.c_str()) != 0 && errno != ENOENT) return systemError("cannot remove " + path_);
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return systemError("cannot create " + path_);
    if (fchmod(fd_, 0600) != 0) return systemError("cannot set the mode of " + path_);
    if (size > size_t(INT64_MAX)) return "the store is too large";
    int rc = posix_fallocate(fd_, 0, off_t(size));
    if (rc != 0) {
        errno = rc;
        return systemError("cannot allocate " + std::to_string(size) + " bytes for " + path_);
    }
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) return systemError("cannot map " + path_);
    map_ = static_cast<unsigned char*>(map);
    size_ = size;
    slotSize_ = slotSize;
    slots_ = slots;
    FileHeader header = {};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.headerSize = sizeof(FileHeader);
    header.slotSize = uint32_t(slotSize);
    header.slots = slots;
    header.blockSize = blockSize;
    header.valuesPerSession = valuesPerSession;
    header.timeout = timeout;
    header.recorded = recorded;
    std::memcpy(map_, &header, sizeof header);
    return "";
}

bool SessionFile::intact() const {
    struct stat st;
    return map_ != nullptr && fstat(fd_, &st) == 0 && st.st_size >= off_t(size_);
}

unsigned char* SessionFile::slotStart(unsigned slot) const {
    return map_ + sizeof(FileHeader) + size_t(slot) * slotSize_;
}

SlotRecord SessionFile::read(unsigned slot) const {
    SlotRecord record;
    std::memcpy(&record, slotStart(slot), sizeof record);
    return record;
}

void SessionFile::write(unsigned slot, const SlotRecord& record) {
    std::memcpy(slotStart(slot), &record, sizeof record);
}

char* SessionFile::block(unsigned slot) {
    return reinterpret_cast<char*>(slotStart(slot) + sizeof(SlotRecord));
}

}  // namespace vqsession
