// Reads a sectioned name/value file into an info tree (ADM_pi_init).
// Lines of any length are read whole; only ASCII white space separates.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "setupkit/ascii_text.h"
#include "setupkit/info_tree.h"
#include "setupkit/kit_memory.h"

using vq::asciiSpace;

namespace {

// Words are maximal runs without ASCII white space, so several blanks in a row count as one gap
// and leading blanks add nothing.
int countWords(const char* text) {
    int words = 0;
    bool inWord = false;
    for (; *text != '\0'; ++text) {
        bool blank = asciiSpace(*text);
        if (!blank && !inWord) ++words;
        inWord = !blank;
    }
    return words;
}

// Strips each trailing '\n' and '\r', so files with CRLF line ends give the same text.
void cutLineEnd(char* line) {
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
}

// Handles a line that begins with '['. Returns false when reading must stop (a second header in
// the same section).
bool readSectionLine(ADM_piTree* top, ADM_piTree*& current, char* line) {
    // The last ']' closes the line, so a ']' inside the text is kept and anything behind the last
    // one is dropped.
    char* close = strrchr(line, ']');
    if (close != nullptr)
        *close = '\0';
    else
        cutLineEnd(line);

    const char* inside = line + 1;
    // The word count alone separates the two kinds of bracket line: "[Mon Jan 5 10:00:00 1998]"
    // has five words and becomes the header, "[My Server]" has two and opens the section "My".
    if (countWords(inside) >= 5) {
        if (current->header != nullptr) return false;
        ADM_pi_timeStamp(current, inside);
        return true;
    }

    // The name is the first word delimited by '[' and ' '; a tab does not delimit.
    const char* start = line;
    while (*start == '[' || *start == ' ') ++start;
    const char* end = start;
    while (*end != '\0' && *end != '[' && *end != ' ') ++end;
    std::string name(start, end);
    if (name.empty()) return true;
    if (vq::asciiCaseEqual(name.c_str(), "(latest-installation-date)")) return true;
    if (vq::asciiCaseEqual(name.c_str(), "General")) {
        current = top;
        return true;
    }
    // Sections always hang under top, never under the current section. A repeated name appends
    // another section, which starts in format 0 and so needs the format set.
    current = ADM_pi_addSection(top, name.c_str());
    current->format = top->format;
    return true;
}

// Formats 1 and 2 end a name only at their own separator, so "Server Root = /x" in format 1 keeps
// the blank in "Server Root".
bool endsName(char c, int format) {
    switch (format) {
        case 1:
            return c == '=';
        case 2:
            return c == ':';
        default:
            return asciiSpace(c) || c == '=' || c == '?' || c == ':';
    }
}

void readNameValueLine(ADM_piTree* current, char* line, int format) {
    if (remove_trailing_blanks(line) == 0) return;
    const char* p = line;
    while (asciiSpace(*p)) ++p;
    const char* nameEnd = p;
    while (*nameEnd != '\0' && !endsName(*nameEnd, format)) ++nameEnd;
    const char* trimmed = nameEnd;
    while (trimmed > p && asciiSpace(trimmed[-1])) --trimmed;
    if (trimmed == p) return;
    std::string name(p, trimmed);

    const char* q = nameEnd;
    while (asciiSpace(*q)) ++q;
    // Only format 0 can reach '?' here, and a plain "name   value" line counts as '='. One
    // separator is consumed: "a == b" stores "= b". A name with nothing behind it is stored with
    // an empty value.
    char separator = '=';
    if (*q == ':' || *q == '=' || *q == '?') separator = *q++;
    while (asciiSpace(*q)) ++q;

    if (separator == '?')
        addBoolean(current, name.c_str(), q);
    else
        addValue(current, name.c_str(), q);
}

// wholeLinesOnly: a last line without its line end is not read.
void readFile(ADM_piTree* top, FILE* in, bool wholeLinesOnly) {
    ADM_piTree* current = top;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, in)) != -1) {
        // getline returns at least one byte when it succeeds, so the index is never negative.
        if (wholeLinesOnly && line[length - 1] != '\n') break;
        if (line[0] == '#' || line[0] == '\n') continue;
        if (line[0] == '[') {
            if (!readSectionLine(top, current, line)) break;
            continue;
        }
        readNameValueLine(current, line, top->format);
    }
    free(line);
}

// A null path or a file that cannot be opened gives an empty tree, not null, so callers cannot
// tell the two from an empty file.
ADM_piTree* readTree(const char* path, int format, bool wholeLinesOnly) {
    auto* tree = static_cast<ADM_piTree*>(vq::allocate(sizeof(ADM_piTree), true));
    tree->format = format;
    if (path == nullptr) return tree;
    FILE* in = fopen(path, "r");
    if (in == nullptr) return tree;
    readFile(tree, in, wholeLinesOnly);
    fclose(in);
    return tree;
}

}  // namespace

extern "C" ADM_piTree* ADM_pi_init(const char* path, int format) {
    return readTree(path, format, false);
}

ADM_piTree* vq::readWholeLines(const char* path, int format) {
    return readTree(path, format, true);
}
