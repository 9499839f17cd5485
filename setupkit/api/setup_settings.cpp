// The function interface's settings: one value read from a text file by its key, lines of a text
// file replaced by key, and single values of info files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "setupkit/ascii_text.h"
#include "setupkit/info_tree.h"
#include "setupkit/kit_memory.h"
#include "setupkit/setup_functions.h"

namespace {

constexpr int kInfoFormat = 1;

// setupFileUpdateLines returns these as plain integers to C callers, so the numbers must stay as
// they are.
enum UpdateResult : int { kUpdated = 0, kNotRead = 1, kNotWritten = 2, kNoMemory = 3 };

// Reads the file's lines whole, each with its line end as it was; false when it cannot be read.
bool readLines(const char* path, std::vector<std::string>& lines) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    char* line = nullptr;
    size_t room = 0;
    ssize_t n;
    while ((n = getline(&line, &room, file)) >= 0) lines.emplace_back(line, static_cast<size_t>(n));
    std::free(line);
    // getline returns -1 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before fclose.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Also removes the line end that getline leaves on a value.
std::string trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && vq::asciiSpace(text[begin])) ++begin;
    while (end > begin && vq::asciiSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The first token of `text` split at any character of `separators`.
std::string firstToken(const std::string& text, const char* separators) {
    const size_t begin = text.find_first_not_of(separators);
    if (begin == std::string::npos) return "";
    const size_t end = text.find_first_of(separators, begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Case is ignored here for updates, whereas setupGetFileString matches its key exactly.
bool startsWithIgnoringCase(const std::string& line, const char* key) {
    const size_t length = std::strlen(key);
    if (line.size() < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (vq::asciiLower(line[i]) != vq::asciiLower(key[i])) return false;
    return true;
}

// The tree a section name selects: the top for "General" (as `general` compares), else the
// section, made when `create` and missing.
ADM_piTree* sectionOf(ADM_piTree* top, const char* section, bool generalIgnoresCase, bool create) {
    if (section == nullptr) return top;
    const bool general = generalIgnoresCase ? vq::asciiCaseEqual(section, "General")
                                            : std::strcmp(section, "General") == 0;
    if (general) return top;
    ADM_piTree* tree = ADM_pi_section(top, section);
    if (tree == nullptr && create) tree = ADM_pi_addSection(top, section);
    return tree;
}

// The value of `key` in `section` of the info file, or null.
char* infValue(const char* section, const char* key, const char* path, bool generalIgnoresCase) {
    if (key == nullptr || path == nullptr || access(path, R_OK) != 0) return nullptr;
    ADM_piTree* top = ADM_pi_init(path, kInfoFormat);
    ADM_piTree* tree = sectionOf(top, section, generalIgnoresCase, false);
    const char* value = tree != nullptr ? ADM_pi_value(tree, key) : nullptr;
    // The value is copied before ADM_pi_done releases the tree it was found in.
    char* copy = vq::duplicate(value);
    ADM_pi_done(top);
    return copy;
}

}  // namespace

// Finds the first line that starts with `key`, in the same case, and returns the trimmed remainder
// as a string to free. Null means no such line or no readable file; a key without a value gives an
// empty string. The key is matched as a bare prefix, so "port" also matches a line starting with
// "portal".
extern "C" char* setupGetFileString(const char* key, const char* separator, const char* path) {
    if (key == nullptr || path == nullptr) return nullptr;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return nullptr;
    const size_t keyLength = std::strlen(key);
    char* line = nullptr;
    size_t room = 0;
    ssize_t n;
    char* result = nullptr;
    while ((n = getline(&line, &room, file)) >= 0) {
        if (std::strncmp(line, key, keyLength) != 0) continue;
        // The match proves the line has at least keyLength characters, so the subtraction cannot
        // go below zero.
        std::string rest(line + keyLength, static_cast<size_t>(n) - keyLength);
        // A single-character separator is removed once and the rest of the line kept, spaces
        // included: for "AdminDomain" and ":", "AdminDomain: a b" gives "a b". A longer one is a
        // set of characters, of which only the first token between them is kept.
        if (separator != nullptr && std::strlen(separator) == 1) {
            if (!rest.empty() && rest[0] == separator[0]) rest.erase(0, 1);
        } else if (separator != nullptr && separator[0] != '\0') {
            rest = firstToken(rest, separator);
        }
        result = vq::duplicate(trim(rest).c_str());
        break;
    }
    std::free(line);
    std::fclose(file);
    return result;
}

// Returns -1 when the key is not found, which looks the same as a stored -1; a value that does not
// start with a number gives 0.
extern "C" int setupGetFileInt(const char* key, const char* separator, const char* path) {
    char* value = setupGetFileString(key, separator, path);
    if (value == nullptr) return -1;
    const int number = std::atoi(value);
    std::free(value);
    return number;
}

// Replaces every line that starts with a key, ignoring case, by that key's line, and appends the
// lines of keys that were not found, in their given order. The arrays are parallel and end at the
// first null in either. Lines are passed without a line end.
extern "C" int setupFileUpdateLines(const char** keys, const char** lines, const char* path) {
    if (keys == nullptr || lines == nullptr || path == nullptr) return kNotRead;
    // A C++ exception must not pass into C callers, so running out of memory becomes a result
    // code.
    try {
        std::vector<std::string> content;
        // A file that does not exist counts as empty and is created below; one that exists but
        // cannot be read stops the update before it is overwritten.
        if (access(path, F_OK) == 0 && !readLines(path, content)) return kNotRead;
        size_t count = 0;
        while (keys[count] != nullptr && lines[count] != nullptr) ++count;
        std::vector<bool> done(count, false);
        for (std::string& line : content) {
            for (size_t i = 0; i < count; ++i) {
                if (startsWithIgnoringCase(line, keys[i])) {
                    line = std::string(lines[i]) + "\n";
                    done[i] = true;
                    // The first matching key wins, so where one key is a prefix of another, the
                    // longer one must come earlier in the array.
                    break;
                }
            }
        }
        // A last line without its line end gets one, so an appended line stays a line of its own.
        if (!content.empty() && content.back().back() != '\n') content.back() += '\n';
        for (size_t i = 0; i < count; ++i)
            if (!done[i]) content.push_back(std::string(lines[i]) + "\n");

        // Opening with "w" empties the file, so this comes only after the whole new content is
        // ready in memory.
        FILE* out = std::fopen(path, "w");
        if (out == nullptr) return kNotWritten;
        bool written = true;
        for (const std::string& line : content)
            written = written && std::fwrite(line.data(), 1, line.size(), out) == line.size();
        // Buffered data may reach the disk only at the close, so its result counts too. fclose
        // stands first so that it runs even after a failed write.
        written = std::fclose(out) == 0 && written;
        return written ? kUpdated : kNotWritten;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

// Returns a copy in both cases, so the caller frees the result without asking whether it is the
// default. Here "General" must be written exactly so to select the top; setupGetInfInt and
// setupWriteInfString ignore its case.
extern "C" char* setupGetInfString(const char* section, const char* key, const char* def,
                                   const char* path) {
    char* value = infValue(section, key, path, false);
    return value != nullptr ? value : vq::duplicate(def);
}

// `def` applies only when the value is missing; a value that is present but not numeric gives 0.
extern "C" int setupGetInfInt(const char* section, const char* key, int def, const char* path) {
    char* value = infValue(section, key, path, true);
    if (value == nullptr) return def;
    const int number = std::atoi(value);
    std::free(value);
    return number;
}

// Loads the whole file into a tree, sets one value, making the section if needed, and writes the
// tree back to the same path. The result is 1 on every path, including a null key or path, where
// nothing is written.
extern "C" int setupWriteInfString(const char* section, const char* key, const char* value,
                                   const char* path) {
    if (key == nullptr || path == nullptr) return 1;
    ADM_piTree* top = ADM_pi_init(path, kInfoFormat);
    ADM_pi_setValue(sectionOf(top, section, true, true), key, value);
    ADM_pi_write(top, path);
    ADM_pi_done(top);
    return 1;
}

extern "C" int setupWriteInfInt(const char* section, const char* key, int value, const char* path) {
    // The longest 32-bit value, -2147483648, takes 11 characters and a null, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return setupWriteInfString(section, key, text, path);
}
