// Splitting of colon-separated search paths (CMap and translation-table directories, printer
// job directories) into a list; double quotes protect colons, and \" is a literal quote.
#ifndef TESSMER_BASE_SEARCH_PATH_H
#define TESSMER_BASE_SEARCH_PATH_H

#include "base/list.h"
#include "base/string.h"

namespace tessmer {

// Appends the elements of s to out. Empty elements between colons are kept; an empty last
// element is not.
void SplitColonSeparatedPath(const char* s, list<string>* out);

}  // namespace tessmer

#endif
