// TUTF8Detector: counts the well-formed multi-byte UTF-8 sequences of a buffer until the first
// byte that cannot be UTF-8.
#ifndef VQ_CONVERSION_UTF8_DETECTOR_H
#define VQ_CONVERSION_UTF8_DETECTOR_H

#include "t_auto_detector.h"

class TUTF8Detector : public TAutoDetector {
  public:
    void DetectorEncoding(char* name) override;
    // Adds to result->count and result->error without clearing them or setting the name.
    long DetectBufferEncoding(const char* buf, unsigned len,
                              _NLS_AUTO_DETECT_RESULT* result) override;
};

#endif
