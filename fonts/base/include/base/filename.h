// filename: a file name split into its directory (ending in "/"), its stem and its extension, with
// the working and temporary directories, a fresh temporary file, and the file-system queries the
// library makes by name.
#ifndef TESSMER_BASE_FILENAME_H
#define TESSMER_BASE_FILENAME_H

#include "base/string.h"

namespace tessmer {

class filename {
  public:
    enum sname { workdir = 0, tempdir = 1, tempname = 2 };
    enum filetype {
        fifo = 0,
        chardevice = 1,
        directory = 2,
        blockdevice = 3,
        regular = 4,
        othertype = -1
    };

    // A failed file-system call on the named file: its full name and the system error number.
    struct xfileaccess {
        string name;
        int error;
    };

    filename() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): names are written as texts
    filename(const char* s);
    // NOLINTNEXTLINE(google-explicit-constructor): and as strings
    filename(const string& s);
    // workdir: the working directory with "/"; tempdir: $TMP, or "/tmp" when unset; tempname: a
    // new empty file made in the temporary directory, left for the caller to use and remove.
    explicit filename(sname n);
    filename& operator=(const char* s);
    filename& operator=(const string& s);

    string path() const { return path_; }
    string file() const { return file_; }
    string ext() const { return ext_; }
    // The stem, with "." and the extension when there is one.
    string base() const;
    string full() const;
    // An absolute name: the working directory in front of a relative path; dots stay as written.
    string canonical() const;

    void setpath(const char* p) { setpath(string(p)); }
    void setpath(const string& p);
    void setbase(const char* b) { setbase(string(b)); }
    void setbase(const string& b);
    void setfile(const char* f) { file_ = f; }
    void setfile(const string& f) { file_ = f; }
    void setext(const char* e) { ext_ = e; }
    void setext(const string& e) { ext_ = e; }

    bool exists() const;
    filetype type() const;
    // rmdir for a directory, unlink for anything else.
    void remove() const;

  private:
    void split(const string& s);
    void splitBase(const string& s);

    string path_;
    string file_;
    string ext_;
};

}  // namespace tessmer

#endif
