// Splitting of list lines into fields: runs of separators (package contents lists, mount tables)
// and single tabs (state lists).
#ifndef MURVANE_FIELDS_H
#define MURVANE_FIELDS_H

#include <string_view>
#include <vector>

// Fields between runs of any of `separators`; leading and trailing separators make no empty
// fields. At most `limit` fields are returned (the rest of the line is not looked at).
std::vector<std::string_view> splitFields(std::string_view line, std::string_view separators,
                                          size_t limit = static_cast<size_t>(-1));

// The first `count` tab-separated fields by position: field i is the text between the i-th and
// the next tab, empty fields included; the last one returned runs to the end of the line, so a
// link target holding a tab stays whole. Fewer are returned when the line has fewer.
std::vector<std::string_view> splitTabs(std::string_view line, size_t count);

#endif
