// The process's list of the version descriptions of the components loaded into it. A component
// registers by constructing a ComponentVersionInfo over its description; the list prints to
// standard output. With PRINT_VERSION_REGISTRY_ACTIVITY set, registrations are reported as they
// happen and the list is printed when the registry goes away.
#ifndef VQ_VERSION_REGISTRY_H
#define VQ_VERSION_REGISTRY_H

#include "vqpr.h"

class ComponentVersionInfo;

class VersionRegistry {
  public:
    // The process-wide registry (capacity 1024), made on the first call.
    static VersionRegistry* getVersionRegistry();

    explicit VersionRegistry(int capacity);
    ~VersionRegistry();
    VersionRegistry(const VersionRegistry&) = delete;
    VersionRegistry& operator=(const VersionRegistry&) = delete;

    // Stores the record in the next position; dropped when the registry is full; null is ignored.
    void registerMe(ComponentVersionInfo* info);
    void dumpToStdOut();

  private:
    int printActivity_;
    ComponentVersionInfo** records_;
    PRInt32 currentIndex_;
    int capacity_;

    static VersionRegistry* _theRegistry;
};

class ComponentVersionInfo {
  public:
    // Keeps the description (which must outlive the registry) and registers itself.
    explicit ComponentVersionInfo(PRVersionDescription* description);
    PRVersionDescription* description() const { return description_; }

  private:
    PRVersionDescription* description_;
};

#endif
