// file: an open file descriptor with separate read and write positions, shared between copies;
// every copy reads and writes at the shared positions.
#ifndef TESSMER_BASE_FILE_H
#define TESSMER_BASE_FILE_H

#include <atomic>

#include "base/filename.h"
#include "base/string.h"

namespace tessmer {

class file {
  public:
    enum fileaccess { readonly = 0, readwrite = 1, writeonly = 2 };

    class fileerror {
      public:
        enum : int {
            kUnknownmode = 1,     // "Unknown file mode"
            kSystemerror = 2,     // the system's text for the error number
            kNotinitialized = 3,  // "File is not initialized"
            kWrongaccess = 4,     // reading a write-only or writing a read-only file
            kNomemory = 5,        // "Not enough memory for the reader buffer"
        };
        fileerror(int code, const string& message) : code_(code), message_(message) {}
        int code() const { return code_; }
        const string& message() const { return message_; }

      private:
        int code_;
        string message_;
    };

    struct FileRep {
        std::atomic<unsigned> count;
        filename name;
        int fd;
        fileaccess mode;
        long readpos;
        long writepos;
    };

    // A closed file.
    file();
    // Opens n (readwrite and writeonly create a missing file with permissions 0644; nothing is
    // truncated). A failed open leaves a closed file and raises fileerror; so does anything but
    // a regular file (code 2 with the text of EISDIR for a directory, of EINVAL otherwise), which
    // is refused without waiting for a writer or reader.
    file(const filename& n, fileaccess m);
    file(const file& f);
    file& operator=(const file& f) { return assign(f); }
    virtual ~file();
    virtual bool compare(const file& f) const { return rep_ == f.rep_; }

    file& assign(const filename& n, fileaccess m);
    file& assign(const char* n, fileaccess m) { return assign(filename(n), m); }
    file& assign(const file& f);

    filename name() const { return rep_->name; }
    bool isopen() const { return rep_->fd != -1; }
    long length() const;
    long readpos() const;
    long writepos() const;
    void setreadpos(long pos);
    void setwritepos(long pos);
    bool eof() const;
    void truncate(long n);
    void setmode(unsigned long bits);
    void close();
    // Read or write at this direction's own position; the count moved, 0 at the end of the file.
    unsigned blockread(void* p, unsigned n);
    unsigned blockwrite(const void* p, unsigned n);

    // The process-wide representation every closed file shares.
    static FileRep* dummyFile();

  private:
    const FileRep& open() const;
    FileRep& open();
    void install(FileRep* rep);

    FileRep* rep_;
};

}  // namespace tessmer

#endif
