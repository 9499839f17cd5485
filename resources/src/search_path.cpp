// The bundle search path of PropertyResourceBundle: the path text, the list of directories
// and jar archives built from it, finding a bundle file along the list, and reading a file or a
// jar member into a bundle table.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "hash_node.h"
#include "hash_table_ref.h"
#include "hashtable.h"
#include "nls_resource.h"
#include "path_info.h"
#include "property_file_parser.h"
#include "property_resource_bundle.h"
#include "regular_file.h"
#include "res_status.h"

namespace {

// The status copyJarDirectory reports for an archive that does not open; it is dropped.
const long kJarNotOpened = -1204;
const char kPropertiesSuffix[] = ".properties";
// Compared with case, so "A.JAR" is not taken for an archive.
const char kJarSuffix[] = ".jar";

// The length test comes first because the subtraction would wrap for a text shorter than the
// suffix.
bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The candidate as a relative file name: dots become directory separators.
std::string fileNameOf(const char* candidate) {
    std::string name = candidate;
    for (char& c : name) {
        if (c == '.') c = '/';
    }
    // The suffix is added after the replacement so that its own dot survives.
    return name + kPropertiesSuffix;
}

Hashtable* newTable() {
    return new (std::nothrow) Hashtable(true, stringDeleter);
}

}  // namespace

// The path text set by callers, allocated with strdup; null until it is first set.
char* PropertyResourceBundle::fgPath = nullptr;
// The built-in elements, made once and kept until releaseSearchPath.
char* PropertyResourceBundle::fgClassPath = nullptr;
// Head of the owned list, in search order. No two elements have the same path text.
pathInfo* PropertyResourceBundle::fgPathJarList = nullptr;
// 1 while the list reflects the path text, 0 when the next opening must build it.
char PropertyResourceBundle::fgCheckedPath = 0;

// Leaves next alone: deleting one element does not delete the rest, so releaseSearchPath walks the
// list itself.
pathInfo::~pathInfo() {
    zip_free_zip_t(directory);
    std::free(path);
}

long PropertyResourceBundle::setDataDirectory(const char* directory) {
    std::free(fgPath);
    fgPath = nullptr;
    const char* text = "./";
    if (directory != nullptr && *directory != '\0') {
        text = directory;
    } else if (const char* classPath = std::getenv("CLASSPATH")) {
        // A CLASSPATH that is set but empty still counts as set, so "./" is used only when the
        // variable is absent.
        text = classPath;
    }
    fgPath = strdup(text);
    return fgPath != nullptr ? 1 : NLS_MEMORY_ALLOCATION_FAILED;
}

// Fills in the path text on first use, so the result is null only if that allocation failed.
const char* PropertyResourceBundle::getDataDirectory() {
    if (fgPath == nullptr) setDataDirectory("");
    return fgPath;
}

long PropertyResourceBundle::addSearchPath(const char* element) {
    if (element == nullptr || *element == '\0') element = ".";
    // "/a" plus "lib" gives "/a:lib". With no path text yet, the element becomes the whole text
    // and CLASSPATH is not consulted.
    std::string text = fgPath != nullptr ? std::string(fgPath) + ":" + element : element;
    char* path = strdup(text.c_str());
    if (path == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    // The old text is freed only once the new one exists, so a failure leaves the search path as
    // it was.
    std::free(fgPath);
    fgPath = path;
    // The next opening runs through the whole text again, but elements already listed are dropped
    // as duplicates. A new element therefore lands behind all existing ones, even behind "./".
    fgCheckedPath = 0;
    HashTableRef::deleteNonExistentNodes();
    return kResSuccess;
}

// Joins the caller's path, the built-in elements and "./" in that order, which on a first build is
// also the search order.
void PropertyResourceBundle::initializeSearchPath() {
    if (fgClassPath == nullptr) {
        // "x.java.classes." and "x.java.download." with dots as separators and x as the dot:
        // the elements ./java/classes/ and ./java/download/.
        std::string builtIn = "x.java.classes.:x.java.download.";
        char* text = strdup(builtIn.c_str());
        if (text == nullptr) {
            status_ = NLS_MEMORY_ALLOCATION_FAILED;
            return;
        }
        // The order matters: "x.java.classes." becomes "x/java/classes/" and then
        // "./java/classes/". Swapped, the leading dot would turn into a slash too.
        replaceChar(text, '.', '/');
        replaceChar(text, 'x', '.');
        fgClassPath = text;
    }
    std::string pathText;
    if (fgPath != nullptr) pathText = std::string(fgPath) + ":";
    pathText += std::string(fgClassPath) + ":./";
    // A writable copy, because the splitting puts terminators into the text.
    std::vector<char> buffer(pathText.begin(), pathText.end());
    buffer.push_back('\0');
    buildPathJarList(buffer.data());
    fgCheckedPath = 1;
}

// Adds each usable element of the text to the list. One that cannot be opened is skipped, and the
// rest are still tried.
void PropertyResourceBundle::buildPathJarList(char* pathText) {
    for (char* element = strtok_r(pathText, ":", &pathText); element != nullptr;
         element = strtok_r(nullptr, ":", &pathText)) {
        // strtok_r skips empty elements, as in "a::b", so this text has at least one character and
        // back() below is valid.
        const std::string text = element;
        // The length test keeps a bare ".jar" out of the archive branch; it is treated as a
        // directory name.
        if (text.size() > 4 && endsWith(text, kJarSuffix) && fileExists(element)) {
            pathInfo* jar = new (std::nothrow) pathInfo;
            if (jar == nullptr) {
                status_ = NLS_MEMORY_ALLOCATION_FAILED;
                continue;
            }
            jar->isJar = 1;
            copyJarDirectory(jar, element);
            if (status_ == kJarNotOpened || jar->path == nullptr) {
                // The status doubles as the signal from copyJarDirectory. Left at kJarNotOpened,
                // it would make the test above reject the next archive as well.
                status_ = kResSuccess;
                delete jar;
                continue;
            }
            // The list takes ownership and may delete the element as a duplicate, so it must not
            // be used after this.
            insertPathInfoAtEnd(jar);
            continue;
        }
        std::string directory = text;
        if (directory.back() != '/') directory += '/';
        // Opened only to learn whether the directory exists and can be read.
        RES_Directory* stream = RES_OpenDirectory(directory.c_str());
        if (stream == nullptr) continue;
        RES_CloseDirectory(stream);
        pathInfo* entry = new (std::nothrow) pathInfo;
        if (entry == nullptr || (entry->path = strdup(directory.c_str())) == nullptr) {
            delete entry;
            status_ = NLS_MEMORY_ALLOCATION_FAILED;
            continue;
        }
        // The directory goes in before its archives, so on a first build a loose file wins over a
        // jar member of the same name.
        insertPathInfoAtEnd(entry);
        std::vector<char> copy(directory.begin(), directory.end());
        copy.push_back('\0');
        searchPathForJars(copy.data());
    }
}

// Adds the archives directly inside the directory, without descending into subdirectories. They
// are listed in the order the file system returns them, which is not sorted. The argument must end
// in "/", as names are appended to it directly.
void PropertyResourceBundle::searchPathForJars(char* directory) {
    RES_Directory* stream = RES_OpenDirectory(directory);
    if (stream == nullptr) {
        status_ = NLS_FILE_ACCESS_ERROR;
        return;
    }
    while (RES_DirectoryEntry* entry = RES_ReadDirectory(stream, RES_SKIP_DOT | RES_SKIP_DOTDOT)) {
        if (!endsWith(entry->name, kJarSuffix)) continue;
        const std::string path = std::string(directory) + entry->name;
        pathInfo* jar = new (std::nothrow) pathInfo;
        if (jar == nullptr) {
            status_ = NLS_MEMORY_ALLOCATION_FAILED;
            // Leaves the loop rather than the function, so that the directory is still closed.
            break;
        }
        jar->isJar = 1;
        copyJarDirectory(jar, path.c_str());
        if (status_ == kJarNotOpened || jar->path == nullptr) {
            status_ = kResSuccess;
            delete jar;
            continue;
        }
        insertPathInfoAtEnd(jar);
    }
    RES_CloseDirectory(stream);
}

// Keeps a copy of the archive's directory in the element; an archive already on the list is
// not opened again (the new element is dropped as a duplicate anyway).
void PropertyResourceBundle::copyJarDirectory(pathInfo* element, const char* jarPath) {
    for (pathInfo* e = fgPathJarList; e != nullptr; e = e->next) {
        // Paths are compared as text: "a.jar" and "./a.jar" count as two archives. The element
        // gets a path but no directory copy, which suffices because insertPathInfoAtEnd deletes
        // it.
        if (std::strcmp(e->path, jarPath) == 0) {
            element->path = strdup(jarPath);
            return;
        }
    }
    zip_t* zip = zip_open(jarPath);
    if (zip == nullptr) {
        status_ = kJarNotOpened;
        return;
    }
    // The element keeps its own copy, so members can be looked up later without holding the
    // archive open.
    element->directory = zip_dup_zip_t(zip);
    zip_close(zip);
    element->path = strdup(jarPath);
    if (element->directory == nullptr || element->path == nullptr) {
        std::free(element->path);
        // A null path tells the callers to drop the element, and it keeps the destructor from
        // freeing the text twice. A directory copy that was made is left to the destructor.
        element->path = nullptr;
        status_ = NLS_MEMORY_ALLOCATION_FAILED;
    }
}

// Takes ownership of an element whose path is set. Walking the links instead of the elements lets
// an empty list and the end of a longer one share the same assignment.
void PropertyResourceBundle::insertPathInfoAtEnd(pathInfo* element) {
    pathInfo** link = &fgPathJarList;
    for (; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->path, element->path) == 0) {
            delete element;
            return;
        }
    }
    *link = element;
}

void PropertyResourceBundle::releaseSearchPath() {
    while (fgPathJarList != nullptr) {
        // Read before the delete, since the element is gone afterwards.
        pathInfo* next = fgPathJarList->next;
        delete fgPathJarList;
        fgPathJarList = next;
    }
    std::free(fgPath);
    std::free(fgClassPath);
    fgPath = nullptr;
    fgClassPath = nullptr;
    fgCheckedPath = 0;
}

// The first element holding the name decides. If its file or member cannot be read or parsed, the
// result is null and later elements are not tried. The caller owns the returned table.
Hashtable* PropertyResourceBundle::searchPathForData(const char* candidateName) {
    if (candidateName == nullptr) return nullptr;
    const std::string relative = fileNameOf(candidateName);
    for (pathInfo* element = fgPathJarList; element != nullptr; element = element->next) {
        if (element->isJar == 0) {
            // Directory paths end in "/", so "./" and "com/acme/Messages_de.properties" join
            // without a separator.
            const std::string file = std::string(element->path) + relative;
            if (!fileExists(file.c_str())) continue;
            Hashtable* table = newTable();
            if (table != nullptr && addPropertyFile(table, file.c_str())) return table;
            delete table;
            return nullptr;
        }
        struct stat st;
        // Looks only in the kept directory copy; the archive is reopened just for a hit, to read
        // the member.
        if (!zip_stat(element->directory, relative.c_str(), &st)) continue;
        Hashtable* table = newTable();
        if (table != nullptr && addPropertyFileFromJar(table, element->path, relative.c_str(),
                                                       static_cast<unsigned>(st.st_size)))
            return table;
        // Also discards entries stored before a failure, so a partly filled table is not returned.
        delete table;
        return nullptr;
    }
    return nullptr;
}

char PropertyResourceBundle::addPropertyFile(Hashtable* table, const char* filePath) {
    if (table == nullptr) return 0;
    FILE* file = openRegularFile(filePath);
    if (file == nullptr) return 0;
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error, so only this test tells a complete file
    // from a cut one.
    const bool readAll = !std::ferror(file);
    std::fclose(file);
    return readAll && parseProperties(bytes.data(), bytes.size(), *table) ? 1 : 0;
}

// Reads the whole member into memory and parses it from there. Returns 0 for a null argument, an
// oversized member, or a failed open, allocation, read or parse.
char PropertyResourceBundle::addPropertyFileFromJar(Hashtable* table, const char* jarPath,
                                                    const char* memberName, unsigned memberSize) {
    if (table == nullptr || jarPath == nullptr || memberName == nullptr) return 0;
    if (memberSize > kMaxMemberSize) return 0;
    zip_t* zip = zip_open(jarPath);
    if (zip == nullptr) return 0;
    const size_t size = memberSize;
    // The extra byte keeps the request above zero for an empty member. A member of 100 bytes gets
    // 101, and only 100 are parsed.
    unsigned char* buffer = static_cast<unsigned char*>(std::calloc(size + 1, 1));
    const bool read = buffer != nullptr && zip_get(zip, memberName, buffer, size) == 1;
    // The buffer holds the member's bytes by now, so the archive can be closed before parsing.
    zip_close(zip);
    const bool parsed = read && parseProperties(buffer, size, *table);
    std::free(buffer);
    return parsed ? 1 : 0;
}

char PropertyResourceBundle::fileExists(const char* path) {
    if (path == nullptr) return 0;
    // Opening for reading, as a reader would, but without waiting on a FIFO.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that exists but may not be read counts as absent, so the search moves on to the next
    // element. A readable directory counts as present.
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

// Works in place and keeps the length, so the text must be writable. Null is ignored.
void PropertyResourceBundle::replaceChar(char* text, char from, char to) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) {
        if (*text == from) *text = to;
    }
}

void PropertyResourceBundle::filenamePlatformConvert(char* name) {
    replaceChar(name, '.', '/');
}

void PropertyResourceBundle::filenameJarConvert(char* name) {
    replaceChar(name, '.', '/');
}

// Undoes the conversion only for names without dots of their own: "a/b.c" becomes "a.b.c", which
// converts back to "a/b/c".
void PropertyResourceBundle::filenamePlatformUnconvert(char* name) {
    replaceChar(name, '/', '.');
}

// Cuts the last part off in place, one per call: "Messages_de_DE" becomes "Messages_de", then
// "Messages", and the third call returns 0. An underscore in the base name is cut just the same.
char PropertyResourceBundle::removeUnderscore(char* text) {
    char* cut = text != nullptr ? std::strrchr(text, '_') : nullptr;
    if (cut == nullptr) return 0;
    *cut = '\0';
    return 1;
}
