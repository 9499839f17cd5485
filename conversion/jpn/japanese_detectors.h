// The three Japanese detectors. EUC-JP and Shift_JIS give a plain verdict without reading the
// bytes; the ISO-2022-JP detector looks for a Japanese designation escape.
#ifndef VQ_CONVERSION_JPN_JAPANESE_DETECTORS_H
#define VQ_CONVERSION_JPN_JAPANESE_DETECTORS_H

#include "t_auto_detector.h"

class TEUCDetector : public TAutoDetector {
  public:
    void DetectorEncoding(char* name) override;
    long DetectBufferEncoding(const char* buf, unsigned len,
                              _NLS_AUTO_DETECT_RESULT* result) override;
};

class TSJISDetector : public TAutoDetector {
  public:
    void DetectorEncoding(char* name) override;
    long DetectBufferEncoding(const char* buf, unsigned len,
                              _NLS_AUTO_DETECT_RESULT* result) override;
};

class TJISDetector : public TAutoDetector {
  public:
    void DetectorEncoding(char* name) override;
    long DetectBufferEncoding(const char* buf, unsigned len,
                              _NLS_AUTO_DETECT_RESULT* result) override;
};

#endif
