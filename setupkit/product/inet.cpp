// The download stub: setup takes its products from local media, so nothing is fetched.
#include "setupkit/inet.h"

InetError Inet::retrieveURL(const VqString& /*url*/, const VqString& /*file*/) {
    return InetError(kInetNoError, VqString());
}
