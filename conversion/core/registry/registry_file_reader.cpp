// The token reader of the registry files. It reads byte by byte into bounded fields, so a long
// token can neither overrun a field nor be cut into an alias of another name.
#include "registry_file_reader.h"

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

void TRegistryFileReader::skipLine() {
    int c;
    while ((c = std::fgetc(file_)) != EOF && c != '\n') {
    }
}

bool TRegistryFileReader::readToken(char* out, bool* tooLong, bool* isComment,
                                    bool commentAllowed) {
    int c;
    while ((c = std::fgetc(file_)) != EOF && isBlank(c)) {
    }
    if (c == EOF) return false;
    if (commentAllowed && c == '/') {
        *isComment = true;
        skipLine();
        return true;
    }
    std::size_t n = 0;
    for (; c != EOF && !isBlank(c); c = std::fgetc(file_)) {
        if (n + 1 < kNlsNameSize) {
            out[n++] = static_cast<char>(c);
        } else {
            *tooLong = true;
        }
    }
    out[n] = '\0';
    return true;
}

TRegistryFileReader::Result TRegistryFileReader::next(int count) {
    if (count > kMaxTokens) count = kMaxTokens;
    bool refused = false;
    for (int i = 0; i < count; ++i) {
        bool tooLong = false;
        bool isComment = false;
        if (!readToken(tokens_[i], &tooLong, &isComment, i == 0)) {
            return i == 0 ? kEnd : kRefused;
        }
        if (isComment) {
            --i;  // comments come only before the first token of an entry
            continue;
        }
        refused = refused || tooLong;
    }
    return refused ? kRefused : kEntry;
}
