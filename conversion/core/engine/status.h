// Internal names for the status values that carry no published name.
// The named codes come from the public nls_status.h.
#ifndef VQ_CONVERSION_STATUS_H
#define VQ_CONVERSION_STATUS_H

#include "nls_status.h"

constexpr long kNlsOk = 1;                   // success: all input consumed
constexpr long kNlsPartial = 2;              // stopped before the end of the input
constexpr long kNlsTableMissing = -1010;     // a table-driven converter's mapping table is missing
constexpr long kNlsNothingDetected = -1016;  // no encoding recognised in a buffer

#endif
