// The session store's file: a header and fixed slots, each a record followed by its data block,
// mapped shared. Records are copied in and out whole, so a check made on a copy holds for the use
// of that copy whatever another writer of the file does meanwhile.
#ifndef VQ_SESSION_FILE_H
#define VQ_SESSION_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vqsession {

constexpr size_t kIdBuffer = 384;  // an id and its closing NUL
constexpr uint32_t kSlotFree = 0;
constexpr uint32_t kSlotInUse = 1;

struct SlotRecord {
    uint32_t state;
    uint32_t idLength;
    char id[kIdBuffer];
    int64_t created;
    int64_t lastAccess;
    int64_t maxInactive;
    uint32_t dataLength;
    uint32_t reserved;
};
static_assert(sizeof(SlotRecord) == 424, "the slot record's layout is part of the file format");

struct FileHeader {
    char magic[8];
    uint32_t headerSize;
    uint32_t slotSize;
    uint32_t slots;
    uint32_t blockSize;
    uint32_t valuesPerSession;
    uint32_t timeout;
    uint32_t recorded;
    uint32_t reserved[7];
};
static_assert(sizeof(FileHeader) == 64, "the header's layout is part of the file format");

class SessionFile {
  public:
    SessionFile() = default;
    ~SessionFile();
    SessionFile(const SessionFile&) = delete;
    SessionFile& operator=(const SessionFile&) = delete;

    // Makes "<folder>/<name>.sessions" afresh (a file left at that path is replaced, never
    // followed), mode 0600, with every byte allocated so that a full disk cannot fault a later
    // write, and maps it. "" on success, else the reason; a failed attempt leaves no file and
    // may be made again.
    std::string create(const std::string& folder, const std::string& name, unsigned blockSize,
                       unsigned slots, unsigned valuesPerSession, unsigned timeout,
                       unsigned recorded);

    bool mapped() const { return map_ != nullptr; }
    const std::string& path() const { return path_; }
    // False once the file is shorter than the mapping (a read there would fault).
    bool intact() const;

    SlotRecord read(unsigned slot) const;
    void write(unsigned slot, const SlotRecord& record);
    char* block(unsigned slot);

  private:
    std::string make(const std::string& folder, const std::string& name, unsigned blockSize,
                     unsigned slots, unsigned valuesPerSession, unsigned timeout,
                     unsigned recorded);
    // Unmaps and closes the file, removing it while the path still names it.
    void discard();
    unsigned char* slotStart(unsigned slot) const;

    std::string path_;
    int fd_ = -1;
    unsigned char* map_ = nullptr;
    size_t size_ = 0;
    size_t slotSize_ = 0;
    unsigned slots_ = 0;
};

}  // namespace vqsession

#endif
