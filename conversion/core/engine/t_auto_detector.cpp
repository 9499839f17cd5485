// The detector interface: release and the virtual destructor.
#include "t_auto_detector.h"

void TAutoDetector::ReleaseEncodingDetector() {
    delete this;
}

TAutoDetector::~TAutoDetector() {}
