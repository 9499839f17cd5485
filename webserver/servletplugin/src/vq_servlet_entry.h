// A URI's registered servlets: one per host name, one per local address and a default, and the
// table of servlets by name that owns them.
#ifndef VQ_SERVLET_ENTRY_H
#define VQ_SERVLET_ENTRY_H

#include "simple_string_hash.h"
#include "vq_servlet_server.h"

// Host or address text to the VqServlet registered for it; the table deletes its servlets.
class VqServletHash : public SimpleStringHash {
  public:
    explicit VqServletHash(unsigned long buckets) : SimpleStringHash(buckets) {}
    ~VqServletHash() override;
    void datadelete(void* data) override;
};

// Host names are also known by their first label ("www" for "www.example.com"), so a request
// naming the host by its short name reaches the same servlet. That second table only points into
// the host table: a servlet stored under both keys is deleted once.
class VqServletEntry {
  public:
    VqServletEntry() = default;
    ~VqServletEntry();
    VqServletEntry(const VqServletEntry&) = delete;
    VqServletEntry& operator=(const VqServletEntry&) = delete;

    // Stores a new servlet under the host, else the address, else as the default; returns the
    // servlet it replaced (the caller deletes it), or null.
    VqServlet* add(const char* host, const char* address, void* entity, const char* path,
                   const char* baseDir);
    // Takes the servlet out of the same place add would have put it; the caller deletes it.
    VqServlet* remove(const char* host, const char* address);
    // With a host and a host table: the host's servlet, else its short name's; otherwise with an
    // address and an address table, the address's; the default when nothing was found.
    VqServlet* get(const char* host, const char* address);

  private:
    VqServletHash* hostTable_ = nullptr;
    VqServletHash* addressTable_ = nullptr;
    VqServlet* defaultServlet_ = nullptr;
    SimpleStringHash* shortHostTable_ = nullptr;
};

// URI text to its VqServletEntry; the table deletes its entries.
class VqServletEntryTable : public SimpleStringHash {
  public:
    explicit VqServletEntryTable(unsigned long buckets) : SimpleStringHash(buckets) {}
    ~VqServletEntryTable() override;
    void datadelete(void* data) override;
};

#endif
