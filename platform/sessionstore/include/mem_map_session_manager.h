// The web server's memory-mapped session store (libvqsessionstore): HTTP sessions of the servlet
// engine kept in fixed slots of one shared file mapping, found by id through an in-memory index
// and locked one request at a time.
#ifndef MEM_MAP_SESSION_MANAGER_H
#define MEM_MAP_SESSION_MANAGER_H

#include <chrono>
#include <memory>
#include <string>

// The store's file is "<folder>/<name>.sessions", mode 0600 (sessions may carry credentials),
// made fresh by the constructor and removed by the destructor. Each session has one slot: its id
// (at most 383 bytes), creation, last-access and max-inactive times in seconds, and a block of
// blockSize bytes holding the value of the one key "httpsession". Answers of 1 mean yes or
// success, 0 no or failure; every failure that is not a plain "no" is logged to the server log.
// The mapped slots are checked before use: a slot whose bytes do not fit the store's own record
// of it (changed from outside), or a file cut shorter, gives a logged failure, never a wrong read.
class MemMapSessionManager {
  public:
    // blockSize bytes per session, slots sessions at most; valuesPerSession and recorded are kept
    // only; timeoutSeconds is the max-inactive time of a session created without one. Nothing
    // is usable (isSessionManagerConfigured 0) while the file cannot be made; the reason is
    // logged, and a later call that needs the store tries again once the retry wait has passed,
    // so that a store refused for a full disk serves once there is space again.
    MemMapSessionManager(const char* name, unsigned blockSize, unsigned slots,
                         unsigned valuesPerSession, unsigned timeoutSeconds, const char* folder,
                         unsigned recorded);
    ~MemMapSessionManager();
    MemMapSessionManager(const MemMapSessionManager&) = delete;
    MemMapSessionManager& operator=(const MemMapSessionManager&) = delete;

    int isSessionManagerConfigured();
    // 1 when the session exists and has not been idle past its max-inactive time.
    int isSessionValid(const char* id);
    // Removes every session idle past its max-inactive time whose lock can be taken at once; the
    // number removed. The time is the server clock (ft_time).
    int reaper();
    // Takes the session's lock: 0 at once when the slot does not hold that id, else waits for a
    // holder to unlock it, at most the lock wait (Setting SessionLockTimeout, default 30 s).
    int lockSession(const char* id, unsigned location);
    // Releases the lock of the slot holding that id (or of a slot whose session was deleted).
    int unlockSession(const char* id, unsigned location);
    // Removes the session of the slot (its lock, if held, stays until unlocked). 1 when one was
    // there.
    int deleteSessionAtLocation(unsigned location);
    // A new session of that id; value is its max-inactive time in seconds (0: the store's).
    // Refused (0) for an id already present, an id of 384 bytes or more, or a store full of live
    // sessions: when every slot is taken, the sessions the reaper would remove go first.
    int createSession(const char* id, unsigned value, unsigned& location, long& lastAccessed,
                      long& created);
    int getSession(const char* id, unsigned& location);
    // The session's data (a pointer into its block, valid while its lock is held) and times; the
    // last-access time answered is the previous one, and the session counts as accessed now.
    // isValid becomes 0 when the slot holds no live session.
    int getSessionDataAtLocation(const char* key, char*& data, unsigned& length, unsigned location,
                                 long& lastAccessed, long& maxInactive, long& created,
                                 int& isValid);
    // Makes room for length bytes of data: data points at the session's block for the caller to
    // fill while it holds the lock. value is the max-inactive time to keep (0: unchanged).
    int setSessionDataAtLocation(const char* key, char*& data, unsigned& length, unsigned location,
                                 unsigned value);
    unsigned getBlockSize();

    // The store's file ("" when none was made), the longest lock wait, and how long a store whose
    // file could not be made waits before it tries again (5 s).
    const std::string& path() const;
    void setLockWait(std::chrono::milliseconds wait);
    void setRetryWait(std::chrono::milliseconds wait);

  private:
    struct Store;
    std::unique_ptr<Store> store_;
};

#endif
