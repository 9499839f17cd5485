// The success statuses of the resource library, which its C interface (nls_resource.h) gives
// as numbers beside the negative NLS_ errors: the names its own code uses for them.
#ifndef VQRES_RES_STATUS_H
#define VQRES_RES_STATUS_H

constexpr long kResSuccess = 1;    // opened for exactly the locale asked for, or the key found
constexpr long kResTruncated = 2;  // success, the text cut to the caller's buffer
constexpr long kResFallback = 4;   // opened through a more general bundle or the default locale

#endif
