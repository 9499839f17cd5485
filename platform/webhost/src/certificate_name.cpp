// X.509 names from their DER: a single pass over the encoding, so reading a name costs in
// proportion to its size however many values it holds, and the values' texts made here rather than
// taken from a library's printing (which escapes a hex form as if it were text and gives up on an
// empty name or value).
#include "certificate_name.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vqhost {

namespace {

// Universal tags of the string types a name's values come in.
enum : unsigned {
    kTagUtf8String = 0x0C,
    kTagNumericString = 0x12,
    kTagPrintableString = 0x13,
    kTagT61String = 0x14,
    kTagIa5String = 0x16,
    kTagVisibleString = 0x1A,
    kTagUniversalString = 0x1C,
    kTagBmpString = 0x1E,
    kTagSequence = 0x30,
    kTagSet = 0x31,
    kTagOid = 0x06,
};

// One TLV of the encoding: its identifier octet, where its content lies, and where it ends.
struct Element {
    unsigned tag = 0;
    const unsigned char* start = nullptr;
    const unsigned char* content = nullptr;
    size_t contentSize = 0;
    const unsigned char* end = nullptr;
};

// Reads the element at p (before end). Multi-octet tags are read past, with the tag 0 (no type a
// name's text interprets); the indefinite length, which DER forbids, is refused.
bool readElement(const unsigned char* p, const unsigned char* end, Element& out) {
    out.start = p;
    if (p >= end) return false;
    out.tag = *p++;
    if ((out.tag & 0x1F) == 0x1F) {
        out.tag = 0;
        while (p < end && (*p & 0x80) != 0) ++p;
        if (p++ >= end) return false;
    }
    if (p >= end) return false;
    size_t length = *p++;
    if (length & 0x80) {
        const size_t octets = length & 0x7F;
        if (octets == 0 || octets > sizeof(size_t)) return false;
        length = 0;
        for (size_t i = 0; i < octets; ++i) {
            if (p >= end || length > (SIZE_MAX >> 8)) return false;
            length = (length << 8) | *p++;
        }
    }
    if (length > size_t(end - p)) return false;
    out.content = p;
    out.contentSize = length;
    out.end = p + length;
    return true;
}

struct KnownType {
    const char* name;
    unsigned char oid[10];
    size_t oidSize;
};

// The types with short names, as OpenSSL and RFC 4514 write them; others go by their OID.
const KnownType kKnownTypes[] = {
    {"CN", {0x55, 0x04, 0x03}, 3},
    {"SN", {0x55, 0x04, 0x04}, 3},
    {"serialNumber", {0x55, 0x04, 0x05}, 3},
    {"C", {0x55, 0x04, 0x06}, 3},
    {"L", {0x55, 0x04, 0x07}, 3},
    {"ST", {0x55, 0x04, 0x08}, 3},
    {"street", {0x55, 0x04, 0x09}, 3},
    {"O", {0x55, 0x04, 0x0A}, 3},
    {"OU", {0x55, 0x04, 0x0B}, 3},
    {"title", {0x55, 0x04, 0x0C}, 3},
    {"GN", {0x55, 0x04, 0x2A}, 3},
    {"initials", {0x55, 0x04, 0x2B}, 3},
    {"generationQualifier", {0x55, 0x04, 0x2C}, 3},
    {"dnQualifier", {0x55, 0x04, 0x2E}, 3},
    {"pseudonym", {0x55, 0x04, 0x41}, 3},
    {"DC", {0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x19}, 10},
    {"UID", {0x09, 0x92, 0x26, 0x89, 0x93, 0xF2, 0x2C, 0x64, 0x01, 0x01}, 10},
    {"emailAddress", {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}, 9},
};

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A character a text can carry: U+0000 would end it early, surrogates are no characters.
bool textCharacter(uint32_t c) {
    return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Well-formed UTF-8 (shortest forms only, so C0 80 is no U+0000) without U+0000.
bool wellFormedUtf8(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n;) {
        const unsigned char lead = p[i];
        size_t need;
        uint32_t c, least;
        if (lead < 0x80) {
            need = 0, c = lead, least = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3, c = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i - 1 < need) return false;
        for (size_t k = 1; k <= need; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (c < least || !textCharacter(c)) return false;
        i += need + 1;
    }
    return true;
}

// Characters of width bytes each, big-endian (BMPString 2, UniversalString 4), as UTF-8; false
// when the length is no multiple of the width or a character cannot stand in a text.
bool wideToUtf8(const unsigned char* p, size_t n, size_t width, std::string& out) {
    if (n % width != 0) return false;
    out.reserve(n);
    for (size_t i = 0; i < n; i += width) {
        uint32_t c = 0;
        for (size_t k = 0; k < width; ++k) c = (c << 8) | p[i + k];
        if (!textCharacter(c)) return false;
        appendUtf8(out, c);
    }
    return true;
}

bool asciiText(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] == 0 || p[i] >= 0x80) return false;
    return true;
}

// The value's text by its type; false when it is no string or cannot be read as one.
bool stringText(const NameAttribute& a, std::string& out) {
    const unsigned char* p = a.content;
    const size_t n = a.contentSize;
    switch (a.tag) {
        case kTagUtf8String:
            if (!wellFormedUtf8(p, n)) return false;
            out.assign(reinterpret_cast<const char*>(p), n);
            return true;
        case kTagNumericString:
        case kTagPrintableString:
        case kTagIa5String:
        case kTagVisibleString:
            if (!asciiText(p, n)) return false;
            out.assign(reinterpret_cast<const char*>(p), n);
            return true;
        case kTagT61String:
            // Read as ISO 8859-1, as OpenSSL reads it: what T61 writers put there in practice.
            if (std::memchr(p, 0, n) != nullptr) return false;
            for (size_t i = 0; i < n; ++i) appendUtf8(out, p[i]);
            return true;
        case kTagBmpString:
            return wideToUtf8(p, n, 2, out);
        case kTagUniversalString:
            return wideToUtf8(p, n, 4, out);
        default:
            return false;
    }
}

std::string hexForm(const unsigned char* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    out.reserve(1 + 2 * n);
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 0x0F];
    }
    return out;
}

// The OID in dotted decimals; false for an arc that does not fit in 64 bits or an unended one.
bool dottedOid(const unsigned char* p, size_t n, std::string& out) {
    uint64_t arc = 0;
    bool first = true;
    for (size_t i = 0; i < n; ++i) {
        if (arc > (UINT64_MAX >> 7)) return false;
        arc = (arc << 7) | (p[i] & 0x7F);
        if (p[i] & 0x80) continue;
        if (first) {
            const uint64_t top = arc < 40 ? 0 : arc < 80 ? 1 : 2;
            out = std::to_string(top) + "." + std::to_string(arc - 40 * top);
            first = false;
        } else {
            out += "." + std::to_string(arc);
        }
        arc = 0;
    }
    return n > 0 && (p[n - 1] & 0x80) == 0;
}

// RFC 4514's escapes of a value's text: the specials anywhere, '#' and ' ' at the start, ' ' at
// the end.
void appendEscaped(std::string& out, const std::string& value) {
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const bool special = std::strchr(",+\"\\<>;", c) != nullptr;
        const bool edge = (i == 0 && (c == '#' || c == ' ')) || (i + 1 == value.size() && c == ' ');
        if (special || edge) out += '\\';
        out += c;
    }
}

// One attribute of an RDN as "type=value".
bool appendAttribute(std::string& out, const NameAttribute& a) {
    if (const char* name = attributeTypeName(a)) {
        out += name;
        out += '=';
        std::string value;
        if (stringText(a, value)) {
            appendEscaped(out, value);
        } else {
            out += hexForm(a.element, a.elementSize);
        }
        return true;
    }
    // A type without a short name takes the hex form of its value (RFC 4514, 2.4).
    std::string oid;
    if (!dottedOid(a.oid, a.oidSize, oid)) return false;
    out += oid + "=" + hexForm(a.element, a.elementSize);
    return true;
}

// Visits the attributes of one RDN (a SET) in their order; false when one is no {type, value}
// pair.
bool walkRdn(const Element& set, const std::function<void(const NameAttribute&)>& visit) {
    bool first = true;
    for (const unsigned char* p = set.content; p < set.end;) {
        Element pair, type, value;
        if (!readElement(p, set.end, pair) || pair.tag != kTagSequence ||
            !readElement(pair.content, pair.end, type) || type.tag != kTagOid ||
            !readElement(type.end, pair.end, value) || value.end != pair.end)
            return false;
        NameAttribute a;
        a.oid = type.content;
        a.oidSize = type.contentSize;
        a.element = value.start;
        a.elementSize = size_t(value.end - value.start);
        a.content = value.content;
        a.contentSize = value.contentSize;
        a.tag = value.tag;
        a.startsRdn = first;
        first = false;
        visit(a);
        p = pair.end;
    }
    return true;
}

}  // namespace

bool walkName(const unsigned char* der, size_t size,
              const std::function<void(const NameAttribute&)>& visit) {
    Element name;
    if (der == nullptr || !readElement(der, der + size, name) || name.tag != kTagSequence)
        return false;
    for (const unsigned char* p = name.content; p < name.end;) {
        Element set;
        if (!readElement(p, name.end, set) || set.tag != kTagSet || !walkRdn(set, visit))
            return false;
        p = set.end;
    }
    return true;
}

bool certificateName(const unsigned char* der, size_t size, int which, const unsigned char*& name,
                     size_t& nameSize) {
    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber,
    // signature, issuer, validity, subject, ... }, ... }
    Element certificate, tbs, field;
    if (der == nullptr || !readElement(der, der + size, certificate) ||
        certificate.tag != kTagSequence ||
        !readElement(certificate.content, certificate.end, tbs) || tbs.tag != kTagSequence ||
        !readElement(tbs.content, tbs.end, field))
        return false;
    const int position = which == 0 ? 5 : 3;  // after serial and signature; after validity
    for (int i = field.tag == 0xA0 ? 0 : 1; i < position; ++i)
        if (!readElement(field.end, tbs.end, field)) return false;
    if (field.tag != kTagSequence) return false;
    name = field.start;
    nameSize = size_t(field.end - field.start);
    return true;
}

std::string attributeText(const NameAttribute& attribute) {
    std::string text;
    if (stringText(attribute, text)) return text;
    return hexForm(attribute.element, attribute.elementSize);
}

const char* attributeTypeName(const NameAttribute& attribute) {
    for (const KnownType& t : kKnownTypes)
        if (t.oidSize == attribute.oidSize && std::memcmp(t.oid, attribute.oid, t.oidSize) == 0)
            return t.name;
    return nullptr;
}

bool nameText(const unsigned char* der, size_t size, std::string& text) {
    // Each RDN's text in the name's order; RFC 4514 writes them last first.
    std::vector<std::string> rdns;
    bool typesKnown = true;
    const bool walked = walkName(der, size, [&](const NameAttribute& a) {
        if (a.startsRdn) {
            rdns.emplace_back();
        } else {
            rdns.back() += '+';
        }
        typesKnown = appendAttribute(rdns.back(), a) && typesKnown;
    });
    if (!walked || !typesKnown) return false;
    text.clear();
    for (size_t i = rdns.size(); i-- > 0;) {
        text += rdns[i];
        if (i > 0) text += ',';
    }
    return true;
}

}  // namespace vqhost
