// Field splitting shared by the list readers.
#include "fields.h"

// The fields are views into `line` and last no longer than its text. With separators " \t=" and
// limit 2, "a  b=c" gives "a" and "b".
std::vector<std::string_view> splitFields(std::string_view line, std::string_view separators,
                                          size_t limit) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (fields.size() < limit) {
        pos = line.find_first_not_of(separators, pos);
        if (pos == std::string_view::npos) break;
        size_t end = line.find_first_of(separators, pos);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(pos, end - pos));
        // Left on the separator itself; the next search for a non-separator skips the whole run.
        pos = end;
    }
    return fields;
}

std::vector<std::string_view> splitTabs(std::string_view line, size_t count) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    // Stops one short of `count` so that the last field can take the rest: with count 2, "a\tb\tc"
    // gives "a" and "b\tc".
    while (fields.size() + 1 < count) {
        size_t tab = line.find('\t', pos);
        if (tab == std::string_view::npos) break;
        fields.push_back(line.substr(pos, tab - pos));
        pos = tab + 1;
    }
    // An empty line still gives one empty field; a count of 0 gives none.
    if (count > 0) fields.push_back(line.substr(pos));
    return fields;
}
