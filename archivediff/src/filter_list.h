// Filter lists as text: which lines are entries, and reading a list into a filter table.
#ifndef MURVANE_FILTER_LIST_H
#define MURVANE_FILTER_LIST_H

#include <stdio.h>

#include <optional>
#include <string_view>

#include "filter_table.h"
#include "line_reader.h"

struct FilterEntry {
    char type;
    std::string_view name;
};

// An entry line is longer than two characters, starts with "+", "-" or "." and has a blank
// second; the name is the rest, unchanged. Every other line is not an entry.
std::optional<FilterEntry> parseFilterEntry(std::string_view line);

// Reads every line, inserting the entries whose type is one of `types` (duplicates kept). When
// `copy` is given, every line read, entry or not, is also written to it with a newline.
void readFilterList(LineReader& lines, FilterTable& table, std::string_view types,
                    FILE* copy = nullptr);

// Reads lines up to and excluding the first line that is exactly `stop`, as readFilterList does
// with all three types. False when the input ended without that line.
bool readFilterListUntil(LineReader& lines, FilterTable& table, std::string_view stop);

constexpr std::string_view kAllTypes = "+-.";

#endif
