// The results of the library's functions that nls_status.h leaves without a name: 1 when a call
// did all it was asked, 2 when a conversion stopped before the end of its input.
#ifndef VQ_NLSCONVERT_NLS_RESULTS_H
#define VQ_NLSCONVERT_NLS_RESULTS_H

constexpr long kNlsOk = 1;
constexpr long kNlsPartial = 2;

#endif
