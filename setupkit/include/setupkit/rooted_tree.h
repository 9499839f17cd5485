// Files below a root, reached only through descriptors: every folder on a path is opened from its
// parent with O_NOFOLLOW and the last name is worked on from the held parent, so neither a link
// nor a folder swapped for one while the work goes on leads outside the root. The setup programs
// copy backups and remove a product's files this way in folders that other users may own.
#ifndef VQ_ROOTED_TREE_H
#define VQ_ROOTED_TREE_H

#include <string>

class RootedTree {
  public:
    enum Outcome : int {
        kDone = 0,
        kMissing,     // nothing there, or a folder on the way is gone
        kLink,        // a symbolic link where a folder or the file itself was wanted
        kOutside,     // a name that leaves the root: "", "." or ".."
        kNotFolder,   // something other than a folder or a link on the way
        kNotRegular,  // the copy's source is no regular file, or its target is a folder
        kIsFolder,    // removeFile found a folder (nothing removed)
        kFailed,      // any other failure; errno tells
    };

    // The root itself is the caller's choice and may be reached through a link; what lies below
    // it never is. isOpen() is false when the root cannot be opened as a folder.
    explicit RootedTree(const std::string& root);
    ~RootedTree();
    RootedTree(const RootedTree&) = delete;
    RootedTree& operator=(const RootedTree&) = delete;

    bool isOpen() const { return rootFd_ >= 0; }

    // Copies the regular file `from` to `to` (paths relative to the root) without following a
    // link at either end: the copy is written under a new name beside `to`, created 0600, given
    // the source's owner and group where that can be set and then the source's permission bits
    // (never more), and renamed over `to`. On kLink, kOutside, kNotFolder and kNotRegular,
    // *where (when given) is the relative path of the name that stopped it.
    Outcome copy(const std::string& from, const std::string& to,
                 std::string* where = nullptr) const;
    // Removes the file or link `path` (a link itself, never what it names).
    Outcome removeFile(const std::string& path, std::string* where = nullptr) const;
    // Removes the folder `path` when it is empty (kFailed with ENOTEMPTY when not).
    Outcome removeFolder(const std::string& path, std::string* where = nullptr) const;

  private:
    // The folder holding the last name of `path` (a new descriptor in *folder) and that name.
    Outcome parentOf(const std::string& path, int* folder, std::string* name,
                     std::string* where) const;

    int rootFd_ = -1;
};

#endif
