// Named locks of the web server: each name gets one mutex, made on first use and kept for the
// manager's lifetime. The server keeps one manager for its plug-ins, made by Initialize.
#ifndef VQ_LOCK_MANAGER_H
#define VQ_LOCK_MANAGER_H

#include <map>
#include <memory>
#include <mutex>
#include <string>

class LockManager {
  public:
    LockManager() = default;
    LockManager(const LockManager&) = delete;
    LockManager& operator=(const LockManager&) = delete;

    void lock(const char* name);
    // false when the lock of that name was never taken.
    bool unlock(const char* name);

    // Makes the process's manager (once; later calls keep it). 0, or -1 when it cannot be made.
    static int Initialize();
    // The process's manager; null before Initialize.
    static LockManager* instance();

  private:
    std::mutex& lockFor(const std::string& name);

    std::mutex tableMutex_;
    std::map<std::string, std::unique_ptr<std::mutex>> locks_;
};

#endif
