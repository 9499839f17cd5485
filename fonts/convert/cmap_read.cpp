// CMap::read: the tokens of a CMap file after "begincmap", the keywords it knows and the blocks it
// reads, and the checks after the end of the file.
#include <cstring>
#include <memory>

#include "convert/cmap_resource.h"
#include "convert/xlat.h"
#include "vqcommon/vq_assert.h"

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
    return kind == PSScanner::kTokName && t.text.equals(name);
}

// One code of a range or character entry, from a token already read.
unsigned entryCode(PSScanner& s, int kind, const Token& t) {
    if (kind == PSScanner::kTokEnd) fail(s, "unexpected end of file", true);
    if (kind != PSScanner::kTokString) fail(s, "string expected");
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
        if (s.getToken(t) != PSScanner::kTokInteger) fail(s, "integer expected");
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
        if (kind == PSScanner::kTokEnd) fail(scanner, string(end) + " expected", true);
        if (kind != PSScanner::kTokString || t.text.length() > kMaxCodeBytes)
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
    if (scanner.getToken(t) != PSScanner::kTokString) fail(scanner, "string expected");
    values.append(t.text.getstring());
}

void AppendToLongList(PSScanner& scanner, list<long>& values) {
    Token t;
    if (scanner.getToken(t) != PSScanner::kTokInteger) fail(scanner, "integer expected");
    values.append(t.integer);
}

void ReadName(PSScanner& scanner, string& name) {
    Token t;
    if (scanner.getToken(t) != PSScanner::kTokSlash) fail(scanner, "slash expected");
    if (scanner.getToken(t) != PSScanner::kTokName) fail(scanner, "name expected");
    name = t.text.getstring();
}

void ReadInteger(PSScanner& scanner, int& value) {
    Token t;
    if (scanner.getToken(t) != PSScanner::kTokInteger) fail(scanner, "integer expected");
    value = t.integer;
}

namespace {

// The values of a CMap's blocks as the scanner gives them, before they are paired into records.
struct CMapLists {
    list<string> registries;
    list<string> orderings;
    list<long> supplements;
    list<unsigned> xuids;
    list<unsigned> spaces;
    list<unsigned> notdefs;
    list<unsigned> ranges;
    list<unsigned> chars;
};

// The values of an XUID array after its "[" (already checked) up to "]".
void readXuid(PSScanner& scanner, list<unsigned>& xuids) {
    Token v;
    unsigned open = static_cast<unsigned>(scanner.line());
    for (int k; !isName(k = scanner.getToken(v), v, "]");) {
        if (k == PSScanner::kTokEnd)
            throw CMapError(string("unmatched '['"), scanner.curfile(), open);
        if (k != PSScanner::kTokInteger) fail(scanner, "integer expected");
        xuids.append(static_cast<unsigned>(v.integer));
    }
}

// The key after a slash: its value goes into the record or the lists.
void readKey(PSScanner& scanner, CMap& cmap, CMapLists& lists, const lstring& word) {
    if (word.equals("Registry")) {
        AppendToStringList(scanner, lists.registries);
    } else if (word.equals("Ordering")) {
        AppendToStringList(scanner, lists.orderings);
    } else if (word.equals("Supplement")) {
        AppendToLongList(scanner, lists.supplements);
    } else if (word.equals("CMapName")) {
        ReadName(scanner, cmap.name);
    } else if (word.equals("CMapVersion")) {
        Token v;
        int k = scanner.getToken(v);
        if (k != PSScanner::kTokInteger && k != PSScanner::kTokReal)
            fail(scanner, "number expected");
        cmap.version = v.text.getstring();
    } else if (word.equals("CMapType")) {
        ReadInteger(scanner, cmap.type);
    } else if (word.equals("UIDOffset")) {
        cmap.flags |= CMap::kSeenUIDOffset;
        ReadInteger(scanner, cmap.uidOffset);
    } else if (word.equals("XUID")) {
        cmap.flags |= CMap::kSeenXUID;
        Token v;
        if (!isName(scanner.getToken(v), v, "[")) fail(scanner, "'[' expected");
        readXuid(scanner, lists.xuids);
    } else if (word.equals("WMode")) {
        ReadInteger(scanner, cmap.wmode);
    }
}

// The operator after an integer: a block it reads, or one this reader rejects.
void readBlock(PSScanner& scanner, CMap& cmap, CMapLists& lists, const lstring& word) {
    if (word.equals("begincodespacerange")) {
        cmap.flags |= CMap::kSeenCodespace;
        ReadLongHexList(scanner, lists.spaces, "endcodespacerange");
    } else if (word.equals("begincidchar")) {
        cmap.flags |= CMap::kSeenCIDChar;
        ReadCIDCharList(scanner, lists.chars, "endcidchar");
    } else if (word.equals("begincidrange")) {
        cmap.flags |= CMap::kSeenCIDRange;
        ReadCIDRangeList(scanner, lists.ranges, "endcidrange");
    } else if (word.equals("beginnotdefrange")) {
        ReadCIDRangeList(scanner, lists.notdefs, "endnotdefrange");
    } else {
        for (const char* rejected : kNotImplemented)
            if (word.equals(rejected))
                fail(scanner, string("operator '") + rejected + "' is not implemented");
    }
}

// The tokens after "begincmap" to the end of the file: a name after a slash is a key, after an
// integer an operator with a block, after another name possibly "usecmap". The blocks' values
// go into lists.
void readBody(PSScanner& scanner, CMap& cmap, CMapLists& lists) {
    Token t;
    int previous = 0;
    lstring previousText;  // shares the token's bytes; copied out only for "usecmap"
    for (int kind; (kind = scanner.getToken(t)) != PSScanner::kTokEnd;
         previous = kind, previousText = t.text) {
        if (kind != PSScanner::kTokName) continue;
        const lstring& word = t.text;
        if (previous == PSScanner::kTokSlash) {
            readKey(scanner, cmap, lists, word);
        } else if (previous == PSScanner::kTokName && word.equals("usecmap")) {
            cmap.flags |= CMap::kSeenUsecmap;
            cmap.usecmap = previousText.getstring();
        } else if (previous == PSScanner::kTokInteger) {
            readBlock(scanner, cmap, lists, word);
        }
    }
}

// The counts that the lists must have once the file is read.
void checkLists(const CMapLists& lists, unsigned flags, const filename& file) {
    auto after = [&](const char* message) { throw CMapError(string(message), file, 0); };
    if (lists.registries.count() != lists.orderings.count() ||
        lists.orderings.count() != lists.supplements.count())
        after("bad CIDSystemInfo");
    if ((flags & CMap::kSeenXUID) != 0 && lists.xuids.count() == 0) after("empty XUID array");
    if (lists.spaces.count() % 2 != 0) after("number codespacerange entries is not even");
    if (lists.notdefs.count() % 3 != 0) after("invalid notdefrange list");
    if (lists.ranges.count() % 3 != 0) after("invalid cidrange list");
    if (lists.chars.count() % 2 != 0) after("invalid cidchar list");
}

// The checked lists paired into the record's entries.
void storeLists(CMap& cmap, const CMapLists& lists) {
    std::vector<string> r = toVector(lists.registries);
    std::vector<string> o = toVector(lists.orderings);
    std::vector<long> s = toVector(lists.supplements);
    VQ_ASSERT(r.size() == o.size() && o.size() == s.size());
    for (size_t i = 0; i < r.size(); ++i)
        cmap.cidSystemInfo.push_back(CIDSystemInfoRecord{r[i], o[i], static_cast<int>(s[i])});
    cmap.xuid = toVector(lists.xuids);
    std::vector<unsigned> v = toVector(lists.spaces);
    for (size_t i = 0; i + 1 < v.size(); i += 2)
        cmap.codespace.push_back(CMap::CodeRange{v[i], v[i + 1]});
    v = toVector(lists.notdefs);
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        cmap.notdefRanges.push_back(CMap::CIDRange{v[i], v[i + 1], v[i + 2]});
    v = toVector(lists.ranges);
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        cmap.cidRanges.push_back(CMap::CIDRange{v[i], v[i + 1], v[i + 2]});
    v = toVector(lists.chars);
    for (size_t i = 0; i + 1 < v.size(); i += 2)
        cmap.cidChars.push_back(CMap::CIDChar{v[i], v[i + 1]});
}

}  // namespace

void CMap::read(const filename& file) {
    *this = CMap();
    PSScanner scanner(file);
    if (!scanner.skipUntilName("begincmap"))
        throw CMapError(string("begincmap expected"), scanner.curfile(), 0);
    CMapLists lists;
    readBody(scanner, *this, lists);
    checkLists(lists, flags, file);
    storeLists(*this, lists);
    encoding = getEncoding(cidSystemInfo.empty() ? CIDSystemInfoRecord{} : cidSystemInfo[0], name);
}

void CMap::free() {
    cidSystemInfo.clear();
    xuid.clear();
    codespace.clear();
    notdefRanges.clear();
    cidRanges.clear();
    cidChars.clear();
    encoding = kNoCMapEncoding;
}

int getEncoding(const CIDSystemInfoRecord&, const string& cmapName) {
    struct Whole {
        const char* name;
        int encoding;
    };
    static const Whole kWhole[] = {
        {"RKSJ-H", kEncShiftJIS},    {"RKSJ-V", kEncShiftJIS}, {"78-RKSJ-H", kEncShiftJIS},
        {"78-RKSJ-V", kEncShiftJIS}, {"GB-H", kEnc7bitPRC},    {"GB-V", kEnc7bitPRC},
        {"GB-EUC-H", kEncPRC},       {"GB-EUC-V", kEncPRC},    {"CNS-EUC-H", kEncCNS},
        {"CNS-EUC-V", kEncCNS},
    };
    const char* n = cmapName.c_str();
    for (const Whole& w : kWhole)
        if (std::strcmp(n, w.name) == 0) return w.encoding;
    if (std::strncmp(n, "CNS1", 4) == 0) return kEncCNSPlane1;
    if (std::strncmp(n, "Unicode", 7) == 0) return kEncUnicode;
    return kNoCMapEncoding;
}

char* hexfmt(unsigned value, char* buffer) {
    static const char kDigits[] = "0123456789abcdef";
    int bytes = 1;
    while (bytes < 4 && (value >> (8 * bytes)) != 0) ++bytes;
    char* p = buffer;
    *p++ = '<';
    for (int b = bytes - 1; b >= 0; --b) {
        unsigned v = (value >> (8 * b)) & 0xFF;
        *p++ = kDigits[v >> 4];
        *p++ = kDigits[v & 0xF];
    }
    *p++ = '>';
    *p = '\0';
    return buffer;
}

}  // namespace tessmer
