// The extraction log with its index. The entries stay in an info tree (read and written by the
// info-file functions, so the file format is theirs) under their escaped names; the index maps
// each lowercased name to its first entry, which keeps the first-match rule of the tree's lookups.
#include "setupkit/extraction_log.h"
#include "setupkit/kit_memory.h"

#include <cstdlib>
#include <cstring>

// Only whole lines: a line cut off at the end is no name that was logged.
ExtractionLog::ExtractionLog(const char* path) : tree_(vq::readWholeLines(path, 0)) {
    for (int i = tree_->valueCount - 1; i >= 0; --i) firstEntry_[key(tree_->valueNames[i])] = i;
}

ExtractionLog::~ExtractionLog() {
    ADM_pi_done(tree_);
}

namespace {

bool needsEscape(unsigned char c, bool first) {
    return c <= 0x20 || c == 0x7F || c == '=' || c == ':' || c == '?' || c == '\\' ||
           (first && (c == '#' || c == '['));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string ExtractionLog::escape(const char* path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = path; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!needsEscape(c, p == path)) {
            out += *p;
            continue;
        }
        out += '\\';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string ExtractionLog::unescape(const char* name) {
    std::string out;
    for (const char* p = name; *p != '\0'; ++p) {
        int high = -1, low = -1;
        if (*p == '\\' && (high = hexValue(p[1])) >= 0 && (low = hexValue(p[2])) >= 0) {
            out += static_cast<char>(high * 16 + low);
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string ExtractionLog::key(const std::string& name) {
    std::string k = name;
    for (char& c : k) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return k;
}

const char* ExtractionLog::value(const char* path) const {
    if (path == nullptr) return nullptr;
    auto found = firstEntry_.find(key(escape(path)));
    return found == firstEntry_.end() ? nullptr : tree_->values[found->second];
}

void ExtractionLog::record(const char* path, const char* value) {
    if (path == nullptr || *path == '\0' || value == nullptr) return;
    const std::string name = escape(path);
    std::string k = key(name);
    auto found = firstEntry_.find(k);
    if (found != firstEntry_.end()) {
        char* copy = vq::duplicate(value);
        std::free(tree_->values[found->second]);
        tree_->values[found->second] = copy;
        return;
    }
    int before = tree_->valueCount;
    addValue(tree_, name.c_str(), value);
    if (tree_->valueCount > before) firstEntry_.emplace(std::move(k), before);
}

int ExtractionLog::size() const {
    return tree_->valueCount;
}

std::string ExtractionLog::path(int i) const {
    if (i < 0 || i >= tree_->valueCount) return std::string();
    return unescape(tree_->valueNames[i]);
}

int ExtractionLog::write(const char* path) const {
    ADM_pi_setFormat(tree_, 0);
    return ADM_pi_write(tree_, path);
}
