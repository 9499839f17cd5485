// What the printer jobs share: templates formatted into a buffer that grows to fit, texts from
// outside quoted for a PostScript string or name, progress reports and the copy buffer through
// which font data is written.
#ifndef TESSMER_PRINTER_PS_TEXT_H
#define TESSMER_PRINTER_PS_TEXT_H

#include <memory>
#include <string>

#include "base/string.h"
#include "printer/printer_jobs.h"
#include "stream/data_stream.h"

namespace tessmer {
namespace pstext {

std::string format(const char* templateText, ...) __attribute__((format(printf, 1, 2)));
// The bytes to put between "(" and ")": "(", ")" and "\" escaped, control bytes as \ooo.
std::string quoted(const char* text);
// A literal name: "/" and the name when it holds only regular name characters, otherwise the
// quoted text converted to a name, "(text) cvn".
std::string literalName(const char* name);

void send(WODataStream* printer, const std::string& text);
// Leaves the printer's server loop, so that what the job defines stays after it.
std::string exitserver(const string& password);
// Whether a byte ends a PostScript name: white space (bytes from 0x80 up count as such, as the
// font readers have always taken them) or a delimiter.
bool endsName(unsigned char c);
inline void report(ProgressCallback progress, int percent) {
    if (progress != nullptr) progress(percent);
}

// Collects bytes one at a time and writes them in blocks of 65536.
class CopyBuffer {
  public:
    static constexpr unsigned kSize = 65536;

    explicit CopyBuffer(WODataStream* printer)
        : printer_(printer), data_(new unsigned char[kSize]) {}
    void put(unsigned char c) {
        if (used_ == kSize) flush();
        data_[used_++] = c;
    }
    void flush() {
        if (used_ > 0) printer_->write(data_.get(), used_);
        used_ = 0;
    }

  private:
    WODataStream* printer_;
    std::unique_ptr<unsigned char[]> data_;
    unsigned used_ = 0;
};

// Copies every byte of source to the printer; afterByte runs after each one.
template <typename AfterByte>
void copyStream(WODataStream* printer, RODataStream* source, AfterByte afterByte) {
    CopyBuffer buffer(printer);
    for (int c; (c = source->read()) != -1;) {
        buffer.put(static_cast<unsigned char>(c));
        afterByte();
    }
    buffer.flush();
}

inline void copyStream(WODataStream* printer, RODataStream* source) {
    copyStream(printer, source, [] {});
}

}  // namespace pstext
}  // namespace tessmer

#endif
