// FolderPath: the open folders of the path a walk stands in, from its base down, so that a walk
// keeps its place at any depth without one call frame or one descriptor per level. Only the
// deepest few stay open; a folder closed on the way down is opened again when the walk comes
// back up to it, and is taken only when it is the very folder left behind.
#ifndef MURVANE_FOLDER_PATH_H
#define MURVANE_FOLDER_PATH_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "file_info.h"

class FolderPath {
  public:
    // Keeps open at most a share of the descriptors the process may have (the walks of the old
    // root and of the tree each have one path).
    FolderPath();
    ~FolderPath();
    FolderPath(const FolderPath&) = delete;
    FolderPath& operator=(const FolderPath&) = delete;

    size_t depth() const { return levels_.size(); }

    // Opens the folder `at` names, never through a final link (a path for the base, an entry of
    // the deepest folder below it), as the new deepest level. A level is added even when the open
    // fails: it then holds the error, which every entry of it gives. The descriptor, or -1 with
    // errno.
    int push(const NameAt& at);
    // The same for a base the caller has opened itself (`fd`, or -1 with errno).
    int adopt(int fd);
    // Leaves the deepest level; the one above it is open again, or holds why it cannot be.
    // errno is kept.
    void pop();
    void popTo(size_t depth);
    // Closes every level.
    void clear();

    // The deepest folder's descriptor, -1 when it holds an error.
    int fd() const { return levels_.back().fd; }
    int error() const { return levels_.back().error; }
    // Where an entry of the deepest folder is looked up.
    NameAt entry(const std::string& name) const { return NameAt{fd(), name, error()}; }

  private:
    struct Level {
        std::string name;  // the entry it was opened as; empty for the base
        int fd = -1;
        int error = 0;
        dev_t dev = 0;
        ino_t ino = 0;
    };

    bool record(Level& level, int fd);
    void reopenTop(int child);
    int reopenFromBase(size_t index);

    std::vector<Level> levels_;
    // Levels from 1 up to this one are closed, and open again on the way back; the base and every
    // level from here down are open or hold an error.
    size_t firstOpen_ = 1;
    size_t keep_;
};

#endif
