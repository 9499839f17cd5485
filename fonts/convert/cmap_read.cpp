// CMap::read: the tokens of a CMap file after "begincmap", the keywords it knows and the blocks it
// reads, and the checks after the end of the file.
#include <cstring>
#include <memory>

#include "convert/cmap_resource.h"

namespace tessmer {
namespace {

using Token = PSScanner::psToken;

constexpr unsigned kMaxCodeBytes = 4;

[[noreturn]] void fail(PSScanner& s, const char* message, bool atEnd = false) {
    throw CMapError(string(message), s.curfile(), atEnd ? 0u : static_cast<unsigned>(s.line()));
}

[[noreturn]] void fail(PSScanner& s, const string& message, bool atEnd = false) {
    throw CMapError(message, s.curfile(), atEnd ? 0u : static_cast<unsigned>(s.line()));
}

// The unsigned big-endian value of a string's bytes; 0 for the empty string.
unsigned csvalue(const lstring& s) {
    unsigned v = 0;
    for (unsigned i = 0; i < s.length(); ++i) v = (v << 8) | s[i];
    return v;
}

bool isName(int kind, const Token& t, const char* name) {
    return kind == PSScanner::tokName && t.text.equals(name);
}

// One code of a range or character entry, from a token already read.
unsigned entryCode(PSScanner& s, int kind, const Token& t) {
    if (kind == PSScanner::tokEnd) fail(s, "unexpected end of file", true);
    if (kind != PSScanner::tokString) fail(s, "string expected");
    if (t.text.length() > kMaxCodeBytes)
        fail(s, string("bad hex string: '") + t.text.getstring().c_str() + "'");
    return csvalue(t.text);
}

// Entries of `codes` strings and a CID until the name end: each adds its codes and the CID.
void readEntries(PSScanner& s, list<unsigned>& values, const char* end, int codes) {
    Token t;
    for (;;) {
        int kind = s.getToken(t);
        if (isName(kind, t, end)) return;
        unsigned entry[3];
        entry[0] = entryCode(s, kind, t);
        for (int i = 1; i < codes; ++i) {
            kind = s.getToken(t);
            entry[i] = entryCode(s, kind, t);
        }
        if (s.getToken(t) != PSScanner::tokInteger) fail(s, "integer expected");
        entry[codes] = static_cast<unsigned>(t.integer);
        for (int i = 0; i <= codes; ++i) values.append(entry[i]);
    }
}

template <typename T>
std::vector<T> toVector(const list<T>& l) {
    std::unique_ptr<T[]> a(l.count() == 0 ? nullptr : l.toArray());
    return std::vector<T>(a.get(), a.get() + l.count());
}

// The keywords that end the reading with "operator '...' is not implemented". ("beginbgrange" is
// as it has always been, so a "beginbfrange" block is skipped token by token.)
const char* const kNotImplemented[] = {
    "usefont",       "beginusematrix",      "endusematrix",      "beginbfchar",
    "endbfchar",     "beginbgrange",        "endbfrange",        "beginnotdefchar",
    "endnotdefchar", "beginrearrangedfont", "endrearrangedfont",
};

}  // namespace

void ReadLongHexList(PSScanner& scanner, list<unsigned>& values, const char* end) {
    Token t;
    for (;;) {
        int kind = scanner.getToken(t);
        if (isName(kind, t, end)) return;
        if (kind == PSScanner::tokEnd) fail(scanner, string(end) + " expected", true);
        if (kind != PSScanner::tokString || t.text.length() > kMaxCodeBytes)
            fail(scanner, "hex string (up to 4 bytes long) expected");
        values.append(csvalue(t.text));
    }
}

void ReadCIDRangeList(PSScanner& scanner, list<unsigned>& values, const char* end) {
    readEntries(scanner, values, end, 2);
}

void ReadCIDCharList(PSScanner& scanner, list<unsigned>& values, const char* end) {
    readEntries(scanner, values, end, 1);
}

void AppendToStringList(PSScanner& scanner, list<string>& values) {
    Token t;
    if (scanner.getToken(t) != PSScanner::tokString) fail(scanner, "string expected");
    values.append(t.text.getstring());
}

void AppendToLongList(PSScanner& scanner, list<long>& values) {
    Token t;
    if (scanner.getToken(t) != PSScanner::tokInteger) fail(scanner, "integer expected");
    values.append(t.integer);
}

void ReadName(PSScanner& scanner, string& name) {
    Token t;
    if (scanner.getToken(t) != PSScanner::tokSlash) fail(scanner, "slash expected");
    if (scanner.getToken(t) != PSScanner::tokName) fail(scanner, "name expected");
    name = t.text.getstring();
}

void ReadInteger(PSScanner& scanner, int& value) {
    Token t;
    if (scanner.getToken(t) != PSScanner::tokInteger) fail(scanner, "integer expected");
    value = t.integer;
}

void CMap::read(const filename& file) {
    *this = CMap();
    PSScanner scanner(file);
    if (!scanner.skipUntilName("begincmap"))
        throw CMapError(string("begincmap expected"), scanner.curfile(), 0);
    list<string> registries;
    list<string> orderings;
    list<long> supplements;
    list<unsigned> xuids;
    list<unsigned> spaces;
    list<unsigned> notdefs;
    list<unsigned> ranges;
    list<unsigned> chars;
    Token t;
    int previous = 0;
    lstring previousText;  // shares the token's bytes; copied out only for "usecmap"
    for (int kind; (kind = scanner.getToken(t)) != PSScanner::tokEnd;
         previous = kind, previousText = t.text) {
        if (kind != PSScanner::tokName) continue;
        const lstring& word = t.text;
        bool afterSlash = previous == PSScanner::tokSlash;
        bool afterInteger = previous == PSScanner::tokInteger;
        if (afterSlash && word.equals("Registry")) {
            AppendToStringList(scanner, registries);
        } else if (afterSlash && word.equals("Ordering")) {
            AppendToStringList(scanner, orderings);
        } else if (afterSlash && word.equals("Supplement")) {
            AppendToLongList(scanner, supplements);
        } else if (afterSlash && word.equals("CMapName")) {
            ReadName(scanner, name);
        } else if (afterSlash && word.equals("CMapVersion")) {
            Token v;
            int k = scanner.getToken(v);
            if (k != PSScanner::tokInteger && k != PSScanner::tokReal)
                fail(scanner, "number expected");
            version = v.text.getstring();
        } else if (afterSlash && word.equals("CMapType")) {
            ReadInteger(scanner, type);
        } else if (afterSlash && word.equals("UIDOffset")) {
            flags |= seenUIDOffset;
            ReadInteger(scanner, uidOffset);
        } else if (afterSlash && word.equals("XUID")) {
            flags |= seenXUID;
            Token v;
            if (!isName(scanner.getToken(v), v, "[")) fail(scanner, "'[' expected");
            unsigned open = static_cast<unsigned>(scanner.line());
            for (int k; !isName(k = scanner.getToken(v), v, "]");) {
                if (k == PSScanner::tokEnd)
                    throw CMapError(string("unmatched '['"), scanner.curfile(), open);
                if (k != PSScanner::tokInteger) fail(scanner, "integer expected");
                xuids.append(static_cast<unsigned>(v.integer));
            }
        } else if (afterSlash && word.equals("WMode")) {
            ReadInteger(scanner, wmode);
        } else if (previous == PSScanner::tokName && word.equals("usecmap")) {
            flags |= seenUsecmap;
            usecmap = previousText.getstring();
        } else if (afterInteger && word.equals("begincodespacerange")) {
            flags |= seenCodespace;
            ReadLongHexList(scanner, spaces, "endcodespacerange");
        } else if (afterInteger && word.equals("begincidchar")) {
            flags |= seenCIDChar;
            ReadCIDCharList(scanner, chars, "endcidchar");
        } else if (afterInteger && word.equals("begincidrange")) {
            flags |= seenCIDRange;
            ReadCIDRangeList(scanner, ranges, "endcidrange");
        } else if (afterInteger && word.equals("beginnotdefrange")) {
            ReadCIDRangeList(scanner, notdefs, "endnotdefrange");
        } else if (afterInteger) {
            for (const char* rejected : kNotImplemented)
                if (word.equals(rejected))
                    fail(scanner, string("operator '") + rejected + "' is not implemented");
        }
    }

    auto after = [&](const char* message) { throw CMapError(string(message), file, 0); };
    if (registries.count() != orderings.count() || orderings.count() != supplements.count())
        after("bad CIDSystemInfo");
    if ((flags & seenXUID) != 0 && xuids.count() == 0) after("empty XUID array");
    if (spaces.count() % 2 != 0) after("number codespacerange entries is not even");
    if (notdefs.count() % 3 != 0) after("invalid notdefrange list");
    if (ranges.count() % 3 != 0) after("invalid cidrange list");
    if (chars.count() % 2 != 0) after("invalid cidchar list");

    std::vector<string> r = toVector(registries);
    std::vector<string> o = toVector(orderings);
    std::vector<long> s = toVector(supplements);
    for (size_t i = 0; i < r.size(); ++i)
        cidSystemInfo.push_back(CIDSystemInfoRecord{r[i], o[i], static_cast<int>(s[i])});
    xuid = toVector(xuids);
    std::vector<unsigned> v = toVector(spaces);
    for (size_t i = 0; i + 1 < v.size(); i += 2) codespace.push_back(CodeRange{v[i], v[i + 1]});
    v = toVector(notdefs);
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        notdefRanges.push_back(CIDRange{v[i], v[i + 1], v[i + 2]});
    v = toVector(ranges);
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        cidRanges.push_back(CIDRange{v[i], v[i + 1], v[i + 2]});
    v = toVector(chars);
    for (size_t i = 0; i + 1 < v.size(); i += 2) cidChars.push_back(CIDChar{v[i], v[i + 1]});
    encoding = getEncoding(cidSystemInfo.empty() ? CIDSystemInfoRecord{} : cidSystemInfo[0], name);
}

void CMap::free() {
    cidSystemInfo.clear();
    xuid.clear();
    codespace.clear();
    notdefRanges.clear();
    cidRanges.clear();
    cidChars.clear();
    encoding = -1;
}

int getEncoding(const CIDSystemInfoRecord&, const string& cmapName) {
    struct Whole {
        const char* name;
        int encoding;
    };
    static const Whole whole[] = {
        {"RKSJ-H", 2}, {"RKSJ-V", 2},   {"78-RKSJ-H", 2}, {"78-RKSJ-V", 2}, {"GB-H", 8},
        {"GB-V", 8},   {"GB-EUC-H", 4}, {"GB-EUC-V", 4},  {"CNS-EUC-H", 7}, {"CNS-EUC-V", 7},
    };
    const char* n = cmapName.c_str();
    for (const Whole& w : whole)
        if (std::strcmp(n, w.name) == 0) return w.encoding;
    if (std::strncmp(n, "CNS1", 4) == 0) return 9;
    if (std::strncmp(n, "Unicode", 7) == 0) return 1;
    return -1;
}

char* hexfmt(unsigned value, char* buffer) {
    static const char digits[] = "0123456789abcdef";
    int bytes = 1;
    while (bytes < 4 && (value >> (8 * bytes)) != 0) ++bytes;
    char* p = buffer;
    *p++ = '<';
    for (int b = bytes - 1; b >= 0; --b) {
        unsigned v = (value >> (8 * b)) & 0xFF;
        *p++ = digits[v >> 4];
        *p++ = digits[v & 0xF];
    }
    *p++ = '>';
    *p = '\0';
    return buffer;
}

}  // namespace tessmer
