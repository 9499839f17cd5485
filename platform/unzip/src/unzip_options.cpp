// Command-line parsing of the UzpAltMain layer: unzip's option clusters, the archive, member
// patterns and "-d dir". Options it does not know are ignored rather than refused.
#include <cstring>

#include "unzip_internal.h"

namespace vqunzip {

std::vector<std::string> splitWords(const char* text) {
    std::vector<std::string> words;
    if (text == nullptr) return words;
    std::string word;
    for (const char* p = text;; ++p) {
        if (*p == '\0' || *p == ' ' || *p == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*p == '\0') break;
            continue;
        }
        word += *p;
    }
    return words;
}

namespace {

// Applies one modifier letter; only these three may come from the environment, since nothing
// there may change what is written where.
bool applyModifier(Options& o, char c) {
    switch (c) {
        case 'o':
            o.overwrite = true;
            o.never = false;
            return true;
        case 'n':
            o.never = true;
            o.overwrite = false;
            return true;
        case 'q':
            ++o.quiet;
            return true;
        default:
            return false;
    }
}

// Parses one "-xyz" cluster from the command line; returns the argv index it consumed up to.
int parseCluster(Options& o, int argc, char** argv, int i) {
    const char* word = argv[i];
    for (const char* p = word + 1; *p != '\0'; ++p) {
        if (applyModifier(o, *p)) continue;
        if (*p == 'l') {
            o.list = true;
            continue;
        }
        if (*p != 'd') continue;  // unknown: ignored
        if (p[1] != '\0') {
            o.dest = p + 1;
        } else if (i + 1 < argc) {
            o.dest = argv[++i];
        } else {
            o.bad = true;
            return i;
        }
        o.haveDest = true;
        return i;
    }
    return i;
}

}  // namespace

Options parseOptions(int argc, char** argv, const std::vector<std::string>& envWords) {
    Options o;
    for (const std::string& w : envWords) {
        if (w.size() < 2 || w[0] != '-') continue;
        for (size_t k = 1; k < w.size(); ++k) applyModifier(o, w[k]);
    }
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word == nullptr) break;
        bool option = word[0] == '-' && word[1] != '\0';
        // After the archive only "-d" is an option (as in unzip); everything else is a pattern.
        if (o.haveArchive && option && word[1] != 'd') {
            if (std::strcmp(word, "-x") == 0) break;  // exclusion lists are not supported
            o.patterns.push_back(word);
            continue;
        }
        if (option) {
            i = parseCluster(o, argc, argv, i);
            continue;
        }
        if (!o.haveArchive) {
            o.archive = word;
            o.haveArchive = true;
        } else {
            o.patterns.push_back(word);
        }
    }
    if (o.haveDest && o.dest.empty()) o.bad = true;
    return o;
}

}  // namespace vqunzip
