// NVPair: the object interface to one sectioned name/value file, over an info tree.
// A store owns its tree; a section view points into another store's tree and must not outlive it.
#ifndef VQ_NV_PAIR_H
#define VQ_NV_PAIR_H

#include "setupkit/info_tree.h"
#include "setupkit/setup_bool.h"
#include "setupkit/vq_string.h"

class NVPair {
  public:
    NVPair();
    // Reads `file` in format 0 (a missing file gives an empty store) and remembers its name.
    explicit NVPair(const char* file);
    NVPair(const NVPair& other);
    // Copies other's tree and id; keeps this store's own format and drops its file name.
    NVPair& operator=(const NVPair& other);
    ~NVPair();

    void init(const char* file);
    void clear();
    // Clears the store (keeping its format) and reads `file` in that format.
    void read(const char* file);
    // 0 on success, -1 when the file cannot be opened; a null path writes to standard output.
    int write(const char* path) const;
    // Writes to the remembered file name, or to standard output when there is none.
    int write() const;
    // Writes through an open descriptor, left open, at its current offset: 0, or -1 when writing
    // failed. The caller chooses how the file is opened (for example without following links).
    int writeTo(int fd) const;

    void setFormat(int format);
    void id(const char* name);
    const char* id() const { return storeId_.data(); }
    // The tree's header, or null.
    const char* timeStamp() const;
    // Sets the header to the current UTC time as "%Y%m%d%H%M%SZ".
    void stampTime();
    Bool isEmpty() const;

    // Values. get finds neither lists nor booleans.
    const char* get(const char* name) const;
    void set(const char* name, const char* value);
    // An empty string is a null value and changes nothing (set(k, "") stores an empty value).
    void set(const char* name, const VqString& value);
    void set(const char* name, long value);
    void set(const char* name, unsigned long value);
    void set(const char* name, int value) { set(name, static_cast<long>(value)); }
    void set(const char* name, unsigned value) { set(name, static_cast<unsigned long>(value)); }
    // The same in the named section, created when it does not exist.
    void set(const char* section, const char* name, const char* value);
    void set(const char* section, const char* name, const VqString& value);
    void set(const char* section, const char* name, long value);
    void remove(const char* name);
    void rename(const char* from, const char* to);
    int numName() const;
    const char* name(int i) const;

    // Lists. Each of these except listExists first turns a plain value of the name into a list.
    // A new null-terminated array of copies (free with freeListItems), or null when missing/empty.
    char** getListItems(const char* name) const;
    static void freeListItems(char** items);
    // Item i (owned by the store), or null.
    char* getListItem(const char* name, int i) const;
    int numListItems(const char* name) const;
    Bool inList(const char* name, const char* item) const;
    // A list of that name with at least one item exists; a plain value does not count.
    Bool listExists(const char* name) const;
    void add(const char* name, const char* item);
    void add(const char* name, const VqString& item);
    void add(const char* name, const char** items);
    void add(const char* section, const char* name, const char* item);
    void add(const char* section, const char* name, const VqString& item);
    void add(const char* section, const char* name, const char** items);
    void delList(const char* name);
    void delListItem(const char* name, const char* item);
    int numList() const;
    const char* list(int i) const;

    // Sections. The views returned are new objects the caller deletes; the section stays.
    int numSections() const;
    NVPair* getSection(const char* name) const;
    NVPair* getSection(int i) const;
    NVPair* createSection(const char* name);
    // With a name: replaces that section by a copy of source. With a null name: merges source's
    // values (replacing) and list items into this store.
    void addSection(const char* name, NVPair* source);

    // Convert the texts of one name, or of the whole tree for a null name, between the local
    // character set and UTF-8.
    void toUTF8(const char* name);
    void toLocal(const char* name);

  private:
    NVPair(ADM_piTree* section, const char* sectionName);
    ADM_piTree* sectionFor(const char* section);
    void releaseTree();

    // NOLINTBEGIN(readability-identifier-naming): the store's data model as the design names it
    int owns;
    ADM_piTree* tree;
    // NOLINTEND(readability-identifier-naming)
    VqString storeId_;
    // NOLINTBEGIN(readability-identifier-naming): as are its file name and format
    char* fileName;
    int format;
    // NOLINTEND(readability-identifier-naming)
};

#endif
