// The extraction log with its index. The entries stay in an info tree (read and written by the
// info-file functions, so the file format is theirs); the index maps each lowercased path to its
// first entry, which keeps the first-match rule of the tree's own lookups.
#include "setupkit/extraction_log.h"
#include "setupkit/kit_memory.h"

#include <cstdlib>
#include <cstring>

ExtractionLog::ExtractionLog(const char* path) : tree(ADM_pi_init(path, 0)) {
    for (int i = tree->valueCount - 1; i >= 0; --i) firstEntry[key(tree->valueNames[i])] = i;
}

ExtractionLog::~ExtractionLog() {
    ADM_pi_done(tree);
}

std::string ExtractionLog::key(const char* path) {
    std::string k = path;
    for (char& c : k) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return k;
}

const char* ExtractionLog::value(const char* path) const {
    if (path == nullptr) return nullptr;
    auto found = firstEntry.find(key(path));
    return found == firstEntry.end() ? nullptr : tree->values[found->second];
}

void ExtractionLog::record(const char* path, const char* value) {
    if (path == nullptr || *path == '\0' || value == nullptr) return;
    std::string k = key(path);
    auto found = firstEntry.find(k);
    if (found != firstEntry.end()) {
        char* copy = vq::duplicate(value);
        std::free(tree->values[found->second]);
        tree->values[found->second] = copy;
        return;
    }
    int before = tree->valueCount;
    addValue(tree, path, value);
    if (tree->valueCount > before) firstEntry.emplace(std::move(k), before);
}

int ExtractionLog::size() const {
    return tree->valueCount;
}

int ExtractionLog::write(const char* path) const {
    ADM_pi_setFormat(tree, 0);
    return ADM_pi_write(tree, path);
}
