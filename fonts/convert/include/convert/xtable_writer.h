// XTableWriter: writes an "xlt!" translation table file in this machine's byte order: the header,
// the string table, then a body the caller supplies in the same order.
#ifndef TESSMER_CONVERT_XTABLE_WRITER_H
#define TESSMER_CONVERT_XTABLE_WRITER_H

#include "base/file.h"
#include "base/filename.h"
#include "base/idrecord.h"
#include "base/list.h"

namespace tessmer {

class XTableWriter {
  public:
    XTableWriter() = default;
    explicit XTableWriter(const filename& name);

    // Opens the file write-only, creating it when missing (an existing file is not truncated).
    void assign(const filename& name);
    void close();
    void writeHeader(unsigned short source, unsigned short target);
    // At most 65535 records, and their texts padded to 4 bytes within 65535 - 8 - 8n bytes; more
    // raises LogicError.
    void writeStringTable(const list<IDRecord>* records);
    void writeTable(const unsigned char* body, unsigned size);

  private:
    void put16(unsigned v);
    void write(const void* p, unsigned n);

    file file_;
};

}  // namespace tessmer

#endif
