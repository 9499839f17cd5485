// Inet: the download stub both setup programs link. It transfers nothing; a caller learns
// whether a file arrived by looking for it.
#ifndef VQ_INET_H
#define VQ_INET_H

#include "setupkit/vq_string.h"

enum InetErrorCode { kInetNoError = 0 };

class InetError {
  public:
    InetError(InetErrorCode code, const VqString& text) : errorCode_(code), errorText_(text) {}
    InetErrorCode code() const { return errorCode_; }
    const VqString& text() const { return errorText_; }

  private:
    InetErrorCode errorCode_;
    VqString errorText_;
};

class Inet {
  public:
    // Transfers nothing and reports code 0 with an empty text.
    InetError retrieveURL(const VqString& url, const VqString& file);
};

#endif
