// The memory-mapped session store without a JVM: its file, a store that could not be made at
// first, the life of a session, id limits, the slot locks under contention, the reaper, a full
// store, and a file changed from outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "mem_map_session_manager.h"
#include "session_file.h"
#include "vqhost_seam.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using vqsession::SlotRecord;

// Drives MemMapSessionManager through its public calls, with the clock set by vqhost::setClock so
// that idle times come out exact. The fixture makes stores named "web" in its own temporary
// folder, and create, save and load wrap the raw calls; the slot number that create returns is
// what the later calls take. Tests that look behind the interface read the store's file or
// overwrite fields of a SlotRecord in it, then check that the store notices. Log text is checked
// by capturing descriptor 2 around the calls that should write it.
class SessionStoreTest : public ::testing::Test {
  protected:
    // Session times are this clock's values, so a session made at the start of a test is stamped
    // 1000000 and the tests count on from there.
    void SetUp() override { vqhost::setClock(1000000); }
    void TearDown() override { vqhost::setClock(0); }

    // The default block size of 64 matters beyond this method: scribble computes slot positions
    // with it, so a test that uses scribble must keep it.
    std::unique_ptr<MemMapSessionManager> makeStore(unsigned blockSize = 64, unsigned slots = 4,
                                                    unsigned timeout = 60) {
        auto store = std::make_unique<MemMapSessionManager>("web", blockSize, slots, 1, timeout,
                                                            dir_.path().c_str(), 7);
        // Bounds how long lockSession waits for a lock held elsewhere, so a test that goes wrong
        // ends instead of hanging.
        store->setLockWait(2s);
        return store;
    }

    // A value of 0 leaves the session with the store's own interval, while another value such as
    // 600 becomes the session's interval. A refusal is reported with the id but does not stop the
    // test.
    unsigned create(MemMapSessionManager& store, const std::string& id, unsigned value = 0) {
        // Starts outside the range of slots, so a location the store never filled in cannot pass
        // for slot 0.
        unsigned location = ~0u;
        long last = 0, created = 0;
        EXPECT_EQ(store.createSession(id.c_str(), value, location, last, created), 1) << id;
        return location;
    }

    // Stores data as the natives do: room in the block, then the bytes copied into it.
    bool save(MemMapSessionManager& store, unsigned location, const std::string& data,
              unsigned value = 0) {
        // The store hands back a pointer to the session's room, and the bytes go in after its call
        // has returned. Threads that share a session must therefore hold its lock around the whole
        // of save.
        char* buffer = nullptr;
        unsigned length = unsigned(data.size());
        if (store.setSessionDataAtLocation("httpsession", buffer, length, location, value) != 1)
            return false;
        std::memcpy(buffer, data.data(), data.size());
        return true;
    }

    // The result of one getSessionDataAtLocation call. isValid starts at 1 so that a 0 seen
    // afterwards must have been written by the store.
    struct Loaded {
        int answer = 0;
        std::string data;
        long last = 0, maxInactive = 0, created = 0;
        int isValid = 1;
    };
    Loaded load(MemMapSessionManager& store, unsigned location) {
        Loaded r;
        char* data = nullptr;
        unsigned length = 0;
        r.answer = store.getSessionDataAtLocation("httpsession", data, length, location, r.last,
                                                  r.maxInactive, r.created, r.isValid);
        // The pointer is used only on success, since it is still null if a refused call leaves it
        // alone. Assigning by length keeps zero bytes inside the data.
        if (r.answer == 1) r.data.assign(data, length);
        return r;
    }

    // Outlives the stores, which are locals of the test bodies, so the folder is still there when
    // a store's destructor removes its file.
    vqtest::TempDir dir_{"sessionstore"};
};

TEST_F(SessionStoreTest, FileIsPrivateMadeFreshAndRemoved) {
    // Whatever lies at the path is replaced, never followed or reused.
    ASSERT_TRUE(vqtest::writeFile(dir_ / "outside", "not the store's"));
    // Plants a link exactly where the store will put its file. The text of the link's target is
    // compared at the end, which would show any write that went through the link.
    ASSERT_EQ(symlink((dir_ / "outside").c_str(), (dir_ / "web.sessions").c_str()), 0);
    std::string path;
    {
        auto store = makeStore(100, 3);
        ASSERT_EQ(store->isSessionManagerConfigured(), 1);
        path = store->path();
        EXPECT_EQ(path, dir_ / "web.sessions");
        struct stat st;
        // lstat looks at the path itself; stat would follow a link left in place and report its
        // target as a regular file.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Header, then three slots of record and block (rounded up to 8 bytes).
        EXPECT_EQ(size_t(st.st_size),
                  sizeof(vqsession::FileHeader) + 3 * (sizeof(SlotRecord) + 104));
        // The size asked for is reported, not the 104 bytes each block takes up in the file.
        EXPECT_EQ(store->getBlockSize(), 100u);
        std::string bytes = vqtest::readFile(path);
        EXPECT_EQ(bytes.substr(0, 6), "VQSESS");
    }
    // The end of the scope above destroyed the store, and its destructor must have removed the
    // file.
    EXPECT_FALSE(vqtest::fileExists(path));
    EXPECT_EQ(vqtest::readFile(dir_ / "outside"), "not the store's");
}

TEST_F(SessionStoreTest, RefusedStoresAnswerNoToEverything) {
    // Each row has one reason to be refused: no name, a name that would leave the folder, a zero
    // size, a missing folder, or a product too large. The last row asks for about 1.6e19 bytes,
    // above the 9.2e18 or so that a signed 64-bit file offset can hold.
    struct Case {
        const char* name;
        unsigned blockSize, slots;
        std::string folder;
    } const cases[] = {
        {nullptr, 64, 4, dir_.path()},
        {"a/b", 64, 4, dir_.path()},
        {"..", 64, 4, dir_.path()},
        {"web", 0, 4, dir_.path()},
        {"web", 64, 0, dir_.path()},
        {"web", 64, 4, dir_ / "missing"},
        {"web", 4000000000u, 4000000000u, dir_.path()},
    };
    for (const Case& c : cases) {
        // Declared before the store so that messages from its constructor are caught too.
        vqtest::OutputCapture err(2);
        MemMapSessionManager store(c.name, c.blockSize, c.slots, 1, 60, c.folder.c_str(), 0);
        // Streaming a null char pointer is undefined behaviour, hence the substitute text for the
        // first row.
        EXPECT_EQ(store.isSessionManagerConfigured(), 0) << (c.name ? c.name : "null");
        unsigned location = 0;
        long last = 0, created = 0;
        EXPECT_EQ(store.createSession("s1", 0, location, last, created), 0);
        EXPECT_EQ(store.reaper(), 0);
        EXPECT_NE(err.text().find("session store not available"), std::string::npos);
    }
}

// A store whose file could not be made tries again when a call needs it, once the retry wait has
// passed and not before: its folder made later, or a file that could not be allocated (a
// file-size limit stands for a full disk), which leaves nothing behind. It then serves sessions.
TEST_F(SessionStoreTest, AStoreThatCouldNotBeMadeTriesAgain) {
    const std::string later = dir_ / "later";
    vqtest::OutputCapture err(2);
    // The folder does not exist yet, so the attempt made by the constructor fails.
    auto folderLater =
        std::make_unique<MemMapSessionManager>("web", 64, 4, 1, 60, later.c_str(), 0);
    // With an hour to wait, making the folder on the next line must not change the answer yet.
    folderLater->setRetryWait(1h);
    ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
    EXPECT_EQ(folderLater->isSessionManagerConfigured(), 0);
    // The block size reads as 0 until there is a file, although 64 was asked for.
    EXPECT_EQ(folderLater->getBlockSize(), 0u);

    // 64 slots of 488 bytes do not fit under 4 KiB.
    rlimit usual = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &usual), 0);
    // Only the soft limit is lowered. Keeping the hard limit lets a process without privileges
    // raise the soft one again.
    const rlimit small = {4096, usual.rlim_max};
    // SIGXFSZ ends the process by default; when it is ignored, going over the limit comes back as
    // an error the store can handle.
    sighandler_t before = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto tooLarge =
        std::make_unique<MemMapSessionManager>("big", 64, 64, 1, 60, dir_.path().c_str(), 0);
    // The limit holds for the whole process, so it is lifted right after the constructor, before
    // other files are written.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &usual), 0);
    signal(SIGXFSZ, before);
    tooLarge->setRetryWait(1h);
    EXPECT_EQ(tooLarge->isSessionManagerConfigured(), 0);
    EXPECT_FALSE(vqtest::fileExists(dir_ / "big.sessions"));
    EXPECT_EQ(tooLarge->path(), "");

    for (MemMapSessionManager* store : {folderLater.get(), tooLarge.get()}) {
        // With no wait left, the next call that needs the store makes a new attempt, so
        // isSessionManagerConfigured itself brings it up.
        store->setRetryWait(0ms);
        ASSERT_EQ(store->isSessionManagerConfigured(), 1);
        EXPECT_EQ(store->getBlockSize(), 64u);
        unsigned at = create(*store, "s1");
        ASSERT_TRUE(save(*store, at, "kept"));
        EXPECT_EQ(load(*store, at).data, "kept");
    }
    const std::string text = err.text();
    EXPECT_NE(text.find("session store not available: the store folder " + later),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("session store not available: cannot allocate"), std::string::npos) << text;
    EXPECT_NE(text.find("session store " + (dir_ / "big.sessions") + " is available"),
              std::string::npos)
        << text;
}

TEST_F(SessionStoreTest, LifeOfASession) {
    auto store = makeStore(64, 4, 60);
    unsigned location = ~0u;
    long last = 0, created = 0;
    ASSERT_EQ(store->createSession("alpha", 0, location, last, created), 1);
    EXPECT_LT(location, 4u);
    EXPECT_EQ(last, 1000000);
    EXPECT_EQ(created, 1000000);
    unsigned again = 0;
    // An id that is in use is refused rather than handed its existing slot.
    EXPECT_EQ(store->createSession("alpha", 0, again, last, created), 0);  // present already
    unsigned found = ~0u;
    ASSERT_EQ(store->getSession("alpha", found), 1);
    EXPECT_EQ(found, location);
    EXPECT_EQ(store->getSession("beta", found), 0);

    // A new session holds no data; its interval is the store's.
    Loaded first = load(*store, location);
    // A session without data still loads successfully, so an empty result here differs from the
    // refusal after deletion below.
    EXPECT_EQ(first.answer, 1);
    EXPECT_EQ(first.data, "");
    EXPECT_EQ(first.maxInactive, 60);
    EXPECT_EQ(first.created, 1000000);

    vqhost::setClock(1000010);
    // The length of 8 is given because the zero byte would otherwise end the string after "se".
    // The value 120 replaces the session's interval of 60.
    ASSERT_TRUE(save(*store, location, std::string("se\0ssion", 8), 120));
    vqhost::setClock(1000020);
    Loaded second = load(*store, location);
    EXPECT_EQ(second.answer, 1);
    EXPECT_EQ(second.data, std::string("se\0ssion", 8));
    // Each load returns the previous access time and then records its own. The save at 1000010 is
    // what this load reports, and the next load reports this one's 1000020.
    EXPECT_EQ(second.last, 1000010);  // the access before this one
    EXPECT_EQ(second.maxInactive, 120);
    EXPECT_EQ(second.created, 1000000);
    EXPECT_EQ(load(*store, location).last, 1000020);

    // Only "httpsession" is a key, and data never exceeds a block.
    char* buffer = nullptr;
    // One byte more than the block of 64.
    unsigned length = 65;
    EXPECT_EQ(store->setSessionDataAtLocation("httpsession", buffer, length, location, 0), 0);
    // Back to a length that fits, so the key is the only ground for the next refusal.
    length = 1;
    EXPECT_EQ(store->setSessionDataAtLocation("other", buffer, length, location, 0), 0);

    EXPECT_EQ(store->isSessionValid("alpha"), 1);
    EXPECT_EQ(store->deleteSessionAtLocation(location), 1);
    EXPECT_EQ(store->deleteSessionAtLocation(location), 0);
    EXPECT_EQ(store->getSession("alpha", found), 0);
    EXPECT_EQ(store->isSessionValid("alpha"), 0);
    Loaded gone = load(*store, location);
    EXPECT_EQ(gone.answer, 0);
    EXPECT_EQ(gone.isValid, 0);
    // The deleted session's bytes do not stay in the file.
    EXPECT_EQ(vqtest::readFile(store->path()).find(std::string("se\0ssion", 8)), std::string::npos);
}

TEST_F(SessionStoreTest, IdsUpTo383Bytes) {
    auto store = makeStore();
    // The longest id accepted and one a single byte longer, to pin the limit from both sides.
    const std::string longest(383, 'i'), over(384, 'o');
    unsigned location = 0;
    long last = 0, created = 0;
    EXPECT_EQ(store->createSession(longest.c_str(), 0, location, last, created), 1);
    // Locking compares the id as well, so an id of full length has to work there too and not only
    // in createSession.
    EXPECT_EQ(store->lockSession(longest.c_str(), location), 1);
    EXPECT_EQ(store->unlockSession(longest.c_str(), location), 1);
    EXPECT_EQ(store->createSession(over.c_str(), 0, location, last, created), 0);
    EXPECT_EQ(store->createSession("", 0, location, last, created), 0);
    EXPECT_EQ(store->createSession(nullptr, 0, location, last, created), 0);
    EXPECT_EQ(store->lockSession(over.c_str(), location), 0);
}

TEST_F(SessionStoreTest, LocksBelongToTheSlotsId) {
    auto store = makeStore();
    unsigned a = create(*store, "a"), b = create(*store, "b");
    EXPECT_EQ(store->lockSession("a", b), 0);  // the slot holds another id
    // Slot 99 lies outside the four slots and is refused.
    EXPECT_EQ(store->lockSession("a", 99), 0);
    ASSERT_EQ(store->lockSession("a", a), 1);
    // The wrong id must not release the lock; the next line shows it is still held by releasing it
    // with the right one.
    EXPECT_EQ(store->unlockSession("b", a), 0);
    EXPECT_EQ(store->unlockSession("a", a), 1);
    EXPECT_EQ(store->unlockSession("a", a), 0);  // not held any more
    // A session deleted under its lock: the holder still releases it, and until then its slot is
    // not given to a new session.
    ASSERT_EQ(store->lockSession("b", b), 1);
    ASSERT_EQ(store->deleteSessionAtLocation(b), 1);
    // Of four slots, "a" holds one and the deleted but locked "b" still blocks another, so these
    // two sessions take the last ones.
    unsigned c = create(*store, "c"), d = create(*store, "d");
    EXPECT_NE(c, b);
    EXPECT_NE(d, b);
    unsigned location = 0;
    long last = 0, created = 0;
    EXPECT_EQ(store->createSession("e", 0, location, last, created), 0);  // a, c, d and b's lock
    EXPECT_EQ(store->unlockSession("b", b), 1);
    // Releasing the lock is what frees the slot, and as the only free one it must be the slot "e"
    // gets.
    EXPECT_EQ(create(*store, "e"), b);
}

TEST_F(SessionStoreTest, ASecondLockerWaitsForTheHolder) {
    auto store = makeStore();
    unsigned at = create(*store, "shared");
    ASSERT_EQ(store->lockSession("shared", at), 1);
    // 0 means the thread has not started, 1 that it is about to ask for the lock, and 2 that
    // lockSession has returned.
    std::atomic<int> stage{0};
    std::atomic<int> answer{-1};
    std::thread other([&] {
        stage = 1;
        answer = store->lockSession("shared", at);
        stage = 2;
    });
    while (stage.load() == 0) std::this_thread::yield();
    // Gives the other thread time to reach the lock. If it is slower than that, stage is still 1,
    // so a busy machine cannot make the check fail.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(stage.load(), 1);  // still waiting
    // Written while the other thread waits, so it must be complete by the time that thread gets
    // the lock.
    ASSERT_TRUE(save(*store, at, "first"));
    EXPECT_EQ(store->unlockSession("shared", at), 1);
    other.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(load(*store, at).data, "first");

    // A holder that never lets go: the wait ends after the lock wait with no lock.
    store->setLockWait(200ms);
    // The lock is still held: the first thread took it and ended without releasing it, so this one
    // can only time out.
    std::thread late([&] { answer = store->lockSession("shared", at); });
    late.join();
    EXPECT_EQ(answer.load(), 0);
    // The main thread releases a lock that another thread took. Ownership goes by slot and id, not
    // by thread.
    EXPECT_EQ(store->unlockSession("shared", at), 1);
}

TEST_F(SessionStoreTest, ReaperTakesIdleSessionsItCanLock) {
    auto store = makeStore(64, 8, 60);
    // Both are last used at 1000000 with an interval of 60, so the lock taken on "held" is the
    // only thing that sets them apart later.
    unsigned idle = create(*store, "idle"), held = create(*store, "held");
    create(*store, "patient", 600);
    vqhost::setClock(1000030);
    unsigned fresh = create(*store, "fresh");
    ASSERT_EQ(store->lockSession("held", held), 1);
    // "idle" and "held" are now 61 past their last use, over their 60, while "fresh" is at 31 and
    // "patient" at 61 of 600.
    vqhost::setClock(1000061);
    EXPECT_EQ(store->isSessionValid("idle"), 0);
    EXPECT_EQ(store->isSessionValid("fresh"), 1);
    // The result is the number of sessions removed. "held" has expired too but is passed over
    // because its lock is taken.
    EXPECT_EQ(store->reaper(), 1);
    unsigned found = 0;
    EXPECT_EQ(store->getSession("idle", found), 0);
    EXPECT_EQ(store->getSession("held", found), 1);
    EXPECT_EQ(store->getSession("patient", found), 1);
    EXPECT_EQ(store->getSession("fresh", found), 1);
    EXPECT_EQ(found, fresh);
    EXPECT_NE(idle, fresh);
    EXPECT_EQ(store->unlockSession("held", held), 1);
    // "held" is now idle for 100 and "fresh" for 70. The lookup and unlock of "held" at 1000061
    // did not count as access, or it would be idle for only 39 and stay.
    vqhost::setClock(1000100);
    EXPECT_EQ(store->reaper(), 2);  // held and fresh
    EXPECT_EQ(store->getSession("patient", found), 1);
}

TEST_F(SessionStoreTest, AFullStoreLetsItsExpiredSessionsGoBeforeRefusing) {
    auto store = makeStore(64, 3, 60);
    const unsigned idle = create(*store, "idle"), held = create(*store, "held");
    create(*store, "patient", 600);
    unsigned location = 0;
    long last = 0, created = 0;
    // Full of live sessions: refused, and said so in the log.
    vqhost::setClock(1000060);
    {
        vqtest::OutputCapture err(2);
        EXPECT_EQ(store->createSession("early", 0, location, last, created), 0);
        EXPECT_NE(err.text().find("all 3 slots are in use"), std::string::npos) << err.text();
    }
    // Idle past their interval: the one whose lock is free goes for the newcomer, the held one
    // stays, and the next newcomer finds the store full of sessions still in use.
    vqhost::setClock(1000061);
    // "held" has expired as well, so without this lock it too could be dropped to make room.
    ASSERT_EQ(store->lockSession("held", held), 1);
    EXPECT_EQ(store->isSessionValid("idle"), 0);
    ASSERT_EQ(store->createSession("late", 0, location, last, created), 1);
    // The newcomer gets the very slot of the session that was dropped for it.
    EXPECT_EQ(location, idle);
    unsigned found = 0;
    EXPECT_EQ(store->getSession("idle", found), 0);
    EXPECT_EQ(store->getSession("held", found), 1);
    EXPECT_EQ(store->getSession("patient", found), 1);
    // "late" and "patient" are live and "held" is locked, so no slot can be freed.
    EXPECT_EQ(store->createSession("later", 0, location, last, created), 0);
    EXPECT_EQ(store->unlockSession("held", held), 1);
    // With the lock released, the expired "held" can be dropped, and its slot is reused.
    EXPECT_EQ(store->createSession("later", 0, location, last, created), 1);
    EXPECT_EQ(location, held);
}

TEST_F(SessionStoreTest, ContendingThreadsKeepEachSessionWhole) {
    auto store = makeStore(64, 4, 60);
    unsigned at = create(*store, "counter");
    ASSERT_TRUE(save(*store, at, "0"));
    const int rounds = 200;
    auto work = [&] {
        for (int i = 0; i < rounds; ++i) {
            // The lock covers the load, the addition and the save together. Without it both
            // threads could read the same number and one increment would be lost.
            ASSERT_EQ(store->lockSession("counter", at), 1);
            Loaded r = load(*store, at);
            ASSERT_EQ(r.answer, 1);
            ASSERT_TRUE(save(*store, at, std::to_string(std::stoi(r.data) + 1)));
            ASSERT_EQ(store->unlockSession("counter", at), 1);
        }
    };
    std::thread a(work), b(work);
    // The clock stands still, so no session expires and the reaper must remove nothing while it
    // runs against the two workers.
    std::thread reaper([&] {
        for (int i = 0; i < rounds; ++i) store->reaper();
    });
    a.join();
    b.join();
    reaper.join();
    // Read without a lock, which is fine once the threads are joined. Two workers of 200 rounds
    // must give 400.
    EXPECT_EQ(load(*store, at).data, std::to_string(2 * rounds));
}

// Changes one field of a slot's record in the file, as another writer of the file could.
void scribble(const std::string& path, unsigned slot, size_t offset, const void* bytes,
              size_t size) {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Slots follow the header back to back, each a record and its block. The fixed 64 fits only
    // stores with blocks of that size: slot 1 starts one record plus 64 bytes after the header.
    const off_t at =
        off_t(sizeof(vqsession::FileHeader) + slot * (sizeof(SlotRecord) + 64) + offset);
    ASSERT_EQ(pwrite(fd, bytes, size, at), ssize_t(size));
    close(fd);
}

TEST_F(SessionStoreTest, ASlotChangedFromOutsideIsNeverUsed) {
    // The huge value is close to the top of 32 bits, where adding 16 wraps to 0, so it also tests
    // length checks that do arithmetic.
    const uint32_t free = 0, huge = 0xFFFFFFF0u;
    const int64_t negative = -5;
    // size must match the width of the field at offset, 4 or 8 bytes here. The id row changes a
    // single byte, turning "victim" into "Xictim".
    struct Case {
        const char* what;
        size_t offset;
        const void* bytes;
        size_t size;
        const char* logged;
    } const cases[] = {
        {"state", offsetof(SlotRecord, state), &free, 4, "is marked free"},
        {"id", offsetof(SlotRecord, id), "X", 1, "holds another id"},
        {"id length", offsetof(SlotRecord, idLength), &huge, 4, "holds another id"},
        {"data length", offsetof(SlotRecord, dataLength), &huge, 4, "more data than a block"},
        {"interval", offsetof(SlotRecord, maxInactive), &negative, 8, "negative max-inactive"},
    };
    for (const Case& c : cases) {
        // A new store for each row, so the damage from one row cannot affect the next.
        auto store = makeStore(64, 2, 60);
        unsigned at = create(*store, "victim");
        ASSERT_TRUE(save(*store, at, "data"));
        // Written through a separate descriptor while the store is live, so the store has no call
        // of its own that tells it of the change.
        scribble(store->path(), at, c.offset, c.bytes, c.size);
        vqtest::OutputCapture err(2);
        Loaded r = load(*store, at);
        EXPECT_EQ(r.answer, 0) << c.what;
        EXPECT_EQ(r.isValid, 0) << c.what;
        EXPECT_FALSE(save(*store, at, "more")) << c.what;
        EXPECT_EQ(store->isSessionValid("victim"), 0) << c.what;
        EXPECT_EQ(store->reaper(), 1) << c.what;  // the slot cannot serve again: it goes
        EXPECT_NE(err.text().find(c.logged), std::string::npos) << c.what << ": " << err.text();
        unsigned found = 0;
        EXPECT_EQ(store->getSession("victim", found), 0) << c.what;
        // Both slots serve again.
        create(*store, "next");
        create(*store, "after");
    }
}

TEST_F(SessionStoreTest, AFileCutShorterIsNeverRead) {
    auto store = makeStore(64, 4, 60);
    unsigned at = create(*store, "victim");
    ASSERT_TRUE(save(*store, at, "data"));
    // Leaves less than one slot, which takes 488 bytes of record and block, while the store is
    // still in use.
    ASSERT_EQ(truncate(store->path().c_str(), 64), 0);
    vqtest::OutputCapture err(2);
    EXPECT_EQ(store->isSessionManagerConfigured(), 0);
    EXPECT_EQ(load(*store, at).answer, 0);
    EXPECT_FALSE(save(*store, at, "more"));
    // A damaged slot is reaped and counted, but with the whole file unusable nothing is.
    EXPECT_EQ(store->reaper(), 0);
    unsigned location = 0;
    long last = 0, created = 0;
    EXPECT_EQ(store->createSession("new", 0, location, last, created), 0);
    std::string text = err.text();
    // Checked first because the comparison below also holds when the text is missing altogether,
    // both searches then giving npos.
    EXPECT_NE(text.find("cut shorter"), std::string::npos) << text;
    EXPECT_EQ(text.find("cut shorter"), text.rfind("cut shorter"));  // reported once
}

}  // namespace
