// UnicodeStringStreamer: writes a UnicodeString to a binary stream and reads it back, as a
// 4-byte big-endian signed unit count followed by the big-endian units, with nothing between
// strings.
#ifndef VQUNI_UNICODE_STRING_STREAMER_H
#define VQUNI_UNICODE_STRING_STREAMER_H

#include "file_stream.h"
#include "unicode_string.h"

class UnicodeStringStreamer {
  public:
    // Stops silently at the first stream error.
    static void streamOut(const UnicodeString* string, _FileStream* stream);
    // Leaves the string bogus when the stream is short, damaged or already at its end. The
    // stored count is never trusted beyond the bytes that actually arrive.
    static void streamIn(UnicodeString* string, _FileStream* stream);
};

#endif
