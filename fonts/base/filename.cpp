// filename: name splitting and the queries made by name.
#include "base/filename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace tessmer {
namespace {

// Callers pass errno by value, so building the full name here cannot overwrite it before it
// reaches the exception.
[[noreturn]] void fail(const filename& n, int error) {
    throw filename::xfileaccess{n.full(), error};
}

string temporaryDirectory() {
    const char* tmp = std::getenv("TMP");
    return string(tmp != nullptr ? tmp : "/tmp");
}

}  // namespace

filename::filename(const char* s) {
    split(string(s));
}

filename::filename(const string& s) {
    split(s);
}

filename::filename(sname n) {
    switch (n) {
        // With a null buffer, getcwd returns memory from malloc, which is why the owner's deleter
        // is free and not delete.
        case workdir: {
            // No fixed limit: the working directory may be deeper than any buffer we would pick.
            std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
            if (!cwd) throw xfileaccess{string("."), errno};
            path_ = cwd.get();
            // canonical() puts this path directly before a relative one, so it must end in a
            // slash; the root directory "/" already does and gets no second one.
            if (path_.length() == 0 || path_[path_.length() - 1] != '/') path_.append('/');
            break;
        }
        case tempdir:
            path_ = temporaryDirectory();
            break;
        case tempname: {
            // mkstemp makes the file, so no one else can take the name between choosing and using.
            std::string templ = temporaryDirectory().c_str();
            if (templ.empty() || templ.back() != '/') templ += '/';
            templ += "tessmerXXXXXX";
            // The six X characters are overwritten in place, so templ holds the real name only
            // after this call and must be split after it.
            int fd = mkostemp(templ.data(), O_CLOEXEC);
            if (fd < 0) throw xfileaccess{string(templ.c_str()), errno};
            close(fd);
            split(string(templ.c_str()));
            break;
        }
    }
}

filename& filename::operator=(const char* s) {
    split(string(s));
    return *this;
}

filename& filename::operator=(const string& s) {
    split(s);
    return *this;
}

void filename::split(const string& s) {
    unsigned slash = s.rfind('/');
    // Tested before any arithmetic, because kNotFound + 1 wraps to 0. For "fonts/a.tar.gz" the
    // slash is at 5, giving the path "fonts/" and the rest "a.tar.gz", which splitBase cuts at dot
    // 5 into "a.tar" and "gz".
    if (slash == kNotFound) {
        path_ = "";
        splitBase(s);
        return;
    }
    path_ = s.substr(0, slash + 1);
    splitBase(s.substr(slash + 1));
}

// The name after the last "/": "." and ".." are stems; otherwise the text after the last dot is
// the extension, so ".profile" has an empty stem.
void filename::splitBase(const string& s) {
    unsigned dot = s.rfind('.');
    // Without the special cases ".." would be cut at dot 1 into the stem "." and an empty
    // extension, and base() would give back ".".
    if (s.compare(string(".")) == 0 || s.compare(string("..")) == 0 || dot == kNotFound) {
        file_ = s;
        ext_ = "";
        return;
    }
    file_ = s.substr(0, dot);
    ext_ = s.substr(dot + 1);
}

string filename::base() const {
    if (ext_.length() == 0) return file_;
    string b(file_);
    b.append('.');
    b.append(ext_);
    return b;
}

string filename::full() const {
    string f(path_);
    f.append(base());
    return f;
}

string filename::canonical() const {
    string c(path_);
    // Only a relative path asks for the working directory, so only then can that lookup raise
    // xfileaccess. With "/srv" as working directory, "fonts/a.ttf" becomes "/srv/fonts/a.ttf".
    if (path_.length() == 0 || path_[0] != '/') c.prepend(filename(workdir).path());
    c.append(base());
    return c;
}

void filename::setpath(const string& p) {
    path_ = p;
    unsigned n = p.length();
    // An empty path stays empty: a slash added here would turn a relative name into one under the
    // root.
    if (n != 0 && p[n - 1] != '/') path_.append('/');
}

void filename::setbase(const string& b) {
    splitBase(b);
}

bool filename::exists() const {
    struct stat st;
    // Any stat failure counts as absent, including a directory that may not be searched; type()
    // raises xfileaccess instead.
    return ::stat(full().c_str(), &st) == 0;
}

filename::filetype filename::type() const {
    struct stat st;
    // stat follows symbolic links, so a link reports the type of its target.
    if (::stat(full().c_str(), &st) != 0) fail(*this, errno);
    switch (st.st_mode & S_IFMT) {
        case S_IFIFO:
            return fifo;
        case S_IFCHR:
            return chardevice;
        case S_IFDIR:
            return directory;
        case S_IFBLK:
            return blockdevice;
        case S_IFREG:
            return regular;
        default:
            return othertype;
    }
}

void filename::remove() const {
    // type() runs first, so a missing name raises from there and neither removal call is made.
    int rc = type() == directory ? ::rmdir(full().c_str()) : ::unlink(full().c_str());
    if (rc != 0) fail(*this, errno);
}

}  // namespace tessmer
