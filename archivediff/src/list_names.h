// Names that a line of a state list or of filter_dir's list cannot hold. Those lists have no
// quoting, so a newline in a name would end its line and a tab would start a field: such a name
// is left out with a warning rather than let it forge lines that a later check reads back.
#ifndef MURVANE_LIST_NAMES_H
#define MURVANE_LIST_NAMES_H

#include <string>
#include <string_view>

#include "file_info.h"

// True when `name` holds neither a newline nor a tab.
bool fitsOnLine(std::string_view name);

// False for a link whose target holds a newline: its state line cannot hold the target.
bool linkTargetFits(const NameAt& at);

// `name` with newline, tab and backslash written as "\n", "\t" and "\\", for a warning line.
std::string escapedName(std::string_view name);

// The warning "Cannot check name" for `path` (a name left out of a list), escaped.
void warnUnlisted(std::string_view path);

#endif
