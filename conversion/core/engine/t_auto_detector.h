// TAutoDetector: the interface of every encoding detector.
#ifndef VQ_CONVERSION_T_AUTO_DETECTOR_H
#define VQ_CONVERSION_T_AUTO_DETECTOR_H

#include "nls_autodetect.h"
#include "status.h"

// Size of the buffer a caller gives DetectorEncoding (names are at most 63 bytes).
constexpr unsigned kEncodingNameSize = 64;

class TAutoDetector {
  public:
    // Virtual slots in their fixed order.
    virtual void ReleaseEncodingDetector();  // destroys the object; see the free function below
    // Copies the name of the encoding this detector recognises (at most 63 bytes and the NUL).
    virtual void DetectorEncoding(char* name) = 0;
    // Examines len bytes and fills result; returns a status.
    virtual long DetectBufferEncoding(const char* buf, unsigned len,
                                      _NLS_AUTO_DETECT_RESULT* result) = 0;
    virtual ~TAutoDetector();
};

// Null-safe release (a member function cannot test `this` for null).
inline void ReleaseEncodingDetector(TAutoDetector* detector) {
    if (detector != nullptr) detector->ReleaseEncodingDetector();
}

// Every detector factory: exported with C linkage, no arguments (NEW<X>DETECTOR).
typedef TAutoDetector* (*NLS_DetectorFactory)();

#endif
