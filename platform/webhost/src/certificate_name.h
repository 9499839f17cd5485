// An X.509 name read from its DER in one pass: each attribute's type and value, the value as text
// (every string type decoded to UTF-8) or in RFC 4514's hex form, and the whole name as RFC 4514
// text.
#ifndef VQHOST_CERTIFICATE_NAME_H
#define VQHOST_CERTIFICATE_NAME_H

#include <cstddef>
#include <functional>
#include <string>

namespace vqhost {

// One attribute of a name, pointing into the name's DER.
struct NameAttribute {
    const unsigned char* oid = nullptr;  // the type's OID, its content bytes
    size_t oidSize = 0;
    const unsigned char* element = nullptr;  // the value's whole encoding: tag, length, content
    size_t elementSize = 0;
    const unsigned char* content = nullptr;  // the value's content bytes
    size_t contentSize = 0;
    unsigned tag = 0;        // the value's identifier octet (single-octet tags only)
    bool startsRdn = false;  // the first attribute of its relative distinguished name
};

// Calls visit for every attribute of the DER Name (SEQUENCE OF SET OF SEQUENCE {type, value}) in
// the order of its encoding; false, after visiting what came before, when the bytes are no Name.
bool walkName(const unsigned char* der, size_t size,
              const std::function<void(const NameAttribute&)>& visit);

// Where the issuer's (which 1) or the subject's (which 0) name lies in a certificate's DER; false
// when the bytes are no certificate.
bool certificateName(const unsigned char* der, size_t size, int which, const unsigned char*& name,
                     size_t& nameSize);

// The value as text: a UTF8String that is well-formed UTF-8, a PrintableString, IA5String,
// VisibleString or NumericString of ASCII, a T61String read as ISO 8859-1, a BMPString or
// UniversalString, each as UTF-8; any other value, and a string holding U+0000 or that cannot be
// read as its type says, in RFC 4514's hex form: '#' and the hexadecimal digits of its encoding.
std::string attributeText(const NameAttribute& attribute);

// The short name of a known attribute type ("CN", "emailAddress", ...), or null.
const char* attributeTypeName(const NameAttribute& attribute);

// The name as RFC 4514 text, last RDN first, "" for an empty name; false when the bytes are no
// Name.
bool nameText(const unsigned char* der, size_t size, std::string& text);

}  // namespace vqhost

#endif
