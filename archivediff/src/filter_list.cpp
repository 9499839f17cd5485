// Entry lines of filter lists and their reading into a filter table.
#include "filter_list.h"

std::optional<FilterEntry> parseFilterEntry(std::string_view line) {
    // The length test comes first so that line[1] exists. "+ " alone is no entry, and "+  a" names
    // " a" with its leading blank.
    if (line.size() <= 2 || line[1] != ' ') return std::nullopt;
    if (line[0] != '+' && line[0] != '-' && line[0] != '.') return std::nullopt;
    // The name is a view into `line`; FilterTable::insert makes the copy that outlasts it.
    return FilterEntry{line[0], line.substr(2)};
}

namespace {

void insertEntry(std::string_view line, FilterTable& table, std::string_view types) {
    std::optional<FilterEntry> entry = parseFilterEntry(line);
    if (entry && types.find(entry->type) != std::string_view::npos) {
        table.insert(entry->name, entry->type);
    }
}

}  // namespace

void readFilterList(LineReader& lines, FilterTable& table, std::string_view types, FILE* copy) {
    while (lines.next()) {
        if (copy != nullptr) {
            // Written by length, so a zero byte inside a line does not cut the copy short.
            fwrite(lines.line().data(), 1, lines.line().size(), copy);
            putc('\n', copy);
        }
        insertEntry(lines.line(), table, types);
    }
}

bool readFilterListUntil(LineReader& lines, FilterTable& table, std::string_view stop) {
    while (lines.next()) {
        // Tested before insertion, so a stop line that looks like an entry still stops. It has
        // been consumed, and the caller can read on from the line after it.
        if (lines.line() == stop) return true;
        insertEntry(lines.line(), table, kAllTypes);
    }
    return false;
}
