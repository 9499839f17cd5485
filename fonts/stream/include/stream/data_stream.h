// The byte streams everything sent to a printer and every reply read from it pass through: a read
// side and a write side, both raising the one stream error.
#ifndef TESSMER_STREAM_DATA_STREAM_H
#define TESSMER_STREAM_DATA_STREAM_H

#include "base/string.h"

namespace tessmer {

class BasicDataStream {
  public:
    // The one exception of every stream. The same code can mean different failures in different
    // streams: the message says which.
    class error {
      public:
        error(int code, const string& message) : code_(code), message_(message) {}
        int code() const { return code_; }
        const string& message() const { return message_; }

      private:
        int code_;
        string message_;
    };

    virtual ~BasicDataStream() = default;
};

class RODataStream : public virtual BasicDataStream {
  public:
    // The next byte (0 to 255), moving past it; -1 at the end of the data.
    virtual int read() = 0;
    // The byte read() would return, without moving.
    virtual int peek() = 0;
};

class WODataStream : public virtual BasicDataStream {
  public:
    virtual void write(unsigned char c) = 0;
    virtual void write(const unsigned char* data, unsigned length) = 0;
    // Ends the current destination and starts a new one (for a printer: a new connection).
    virtual void reopen() = 0;
};

class RWDataStream : public RODataStream, public WODataStream {};

}  // namespace tessmer

#endif
