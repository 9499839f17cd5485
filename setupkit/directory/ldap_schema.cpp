// LdapSchema: reads a product's schema file in the older line-oriented form (one line per
// attribute type, a block of key words per object class), forms each definition in the textual
// form of RFC 2252, and adds it to "cn=schema" or replaces a user-defined one there.
#include "setupkit/ldap_schema.h"

#include <strings.h>
#include <sys/types.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "setupkit/kit_memory.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_log.h"

namespace {

const char kSchemaDN[] = "cn=schema";
// Counts all words of an attribute line, the keyword itself included.
const size_t kMaxAttributeWords = 10;

struct SyntaxName {
    const char* name;
    const char* oid;
};

// Some syntaxes have a long and a short name for the same OID, such as "integer" and "int".
// syntaxToOID compares them without regard to case.
const SyntaxName kSyntaxes[] = {
    {"cis", "1.3.6.1.4.1.1466.115.121.1.15"}, {"telephone", "1.3.6.1.4.1.1466.115.121.1.50"},
    {"tel", "1.3.6.1.4.1.1466.115.121.1.50"}, {"dn", "1.3.6.1.4.1.1466.115.121.1.12"},
    {"ces", "1.3.6.1.4.1.1466.115.121.1.26"}, {"integer", "1.3.6.1.4.1.1466.115.121.1.27"},
    {"int", "1.3.6.1.4.1.1466.115.121.1.27"}, {"binary", "1.3.6.1.4.1.1466.115.121.1.5"},
    {"bin", "1.3.6.1.4.1.1466.115.121.1.5"},
};

// Runs of blanks and tabs count as one separator, so no empty words arise: "a  b" gives "a" and
// "b".
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// An empty line counts as blank, and so does one holding just a carriage return, as in files with
// CR LF line ends.
bool isBlankLine(const std::string& line) {
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// Also takes off the carriage return that readLine leaves at the end of a line with CR LF.
std::string trimmed(const std::string& line) {
    size_t start = line.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string::npos) return std::string();
    size_t end = line.find_last_not_of(" \t\r\n\v\f");
    return line.substr(start, end - start + 1);
}

bool allDigits(const std::string& text) {
    // Without this test the loop would accept an empty text.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

LdapSchema::LdapSchema(Ldap* connection) : ldap(connection), schemaEntry(nullptr), file(nullptr) {}

// insertSchemaFile nulls file after closing it, so it is not closed twice. The connection is only
// borrowed and stays open.
LdapSchema::~LdapSchema() {
    objectClasses.clear();
    attributeTypes.clear();
    delete schemaEntry;
    if (file != nullptr) std::fclose(file);
}

// Fills both maps with the server's definitions, keyed by name. updateEntryValue compares against
// them; they show the schema as read here, since later writes do not refresh them.
int LdapSchema::retrieve() {
    delete schemaEntry;
    schemaEntry = new LdapEntry(ldap);
    LdapError read = schemaEntry->retrieve(kSchemaDN);
    if (read.code != 0) return read.code;
    struct Map {
        const char* attribute;
        NVPair* map;
    } maps[] = {{"attributetypes", &attributeTypes}, {"objectclasses", &objectClasses}};
    for (const Map& m : maps) {
        char** definitions = schemaEntry->getAttributes(m.attribute);
        // A type without definitions is skipped, so that the other one is still read.
        if (definitions == nullptr) continue;
        for (char** d = definitions; *d != nullptr; ++d) {
            char* name = getSchemaName(*d);
            // A definition whose name cannot be read is left out of the map, and updateEntryValue
            // then finds nothing existing for it.
            if (name != nullptr) m.map->set(name, *d);
            std::free(name);
        }
        LdapEntry::freeAttributes(definitions);
    }
    return 0;
}

// The returned text belongs to the map and must not be freed. Null means either an unknown type or
// an unknown name.
const char* LdapSchema::getValue(const char* type, const char* name) const {
    if (type == nullptr || name == nullptr) return nullptr;
    if (strcasecmp(type, "attributetypes") == 0) return attributeTypes.get(name);
    if (strcasecmp(type, "objectclasses") == 0) return objectClasses.get(name);
    return nullptr;
}

// The user-defined origin is tested first and wins over a standard description. A definition with
// neither mark is not standard, so it may be replaced.
Bool LdapSchema::isStandardSchema(const char* definition) {
    if (definition == nullptr) return 0;
    if (std::strstr(definition, "X-ORIGIN 'user defined'") != nullptr) return 0;
    return std::strstr(definition, "DESC 'Standard Attribute'") != nullptr ||
           std::strstr(definition, "DESC 'Standard ObjectClass'") != nullptr;
}

char* LdapSchema::getSchemaName(const char* definition) {
    if (definition == nullptr) return nullptr;
    const char* at = std::strstr(definition, " NAME ");
    if (at == nullptr) return nullptr;
    // The 6 skips " NAME " with both its blanks. In "( 1.2 NAME 'cn' SYNTAX x )" start points at
    // "'cn'", the next blank ends it, and the quotes come off to leave "cn".
    const char* start = at + 6;
    const char* blank = std::strchr(start, ' ');
    // A name must be followed by a blank; otherwise null is returned, as for a definition without
    // NAME.
    if (blank == nullptr) return nullptr;
    std::string name(start, static_cast<size_t>(blank - start));
    if (!name.empty() && name.front() == '\'') name.erase(0, 1);
    if (!name.empty() && name.back() == '\'') name.pop_back();
    return vq::duplicate(name.c_str());
}

// Null for an unknown syntax; nextEntry then puts the word from the file into the definition as it
// stands.
const char* LdapSchema::syntaxToOID(const char* syntax) {
    if (syntax == nullptr) return nullptr;
    for (const SyntaxName& s : kSyntaxes)
        if (strcasecmp(s.name, syntax) == 0) return s.oid;
    return nullptr;
}

// getline allocates the buffer as long as the line needs, so there is no length limit. The buffer
// is freed even when the read fails, because it may have been allocated by then.
Bool LdapSchema::readLine(std::string& line) {
    if (file == nullptr) return 0;
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t got = getline(&buffer, &capacity, file);
    if (got < 0) {
        std::free(buffer);
        return 0;
    }
    line.assign(buffer, static_cast<size_t>(got));
    std::free(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return 1;
}

// Returns 0 at the end of the file or at an attribute line it cannot parse, which ends the
// reading. A return of 1 with an empty value means that this definition is to be skipped.
Bool LdapSchema::nextEntry(std::string& type, std::string& name, std::string& value) {
    std::string line;
    do {
        if (!readLine(line)) return 0;
    } while ((!line.empty() && line[0] == '#') || isBlankLine(line));
    // Cleared on each call, so that a skipped definition does not bring back the value of the one
    // before.
    value.clear();
    std::string first = trimmed(line);
    std::vector<std::string> w = words(first);
    // There is at least one word, because the loop above has passed over blank lines.
    const std::string& keyword = w.front();
    bool isAttribute = strncasecmp(keyword.c_str(), "attribute", 9) == 0;
    bool isClass = strncasecmp(keyword.c_str(), "objectclass", 11) == 0;
    if ((isAttribute && keyword.size() != 9) || (isClass && keyword.size() != 11)) {
        // "attributetypes ..." or the like: its name word would be taken for the keyword's.
        setupLogMessage(FATAL, "schema", "unknown definition keyword: %s", first.c_str());
        return 1;
    }
    if (isAttribute) {
        type = "attributetypes";
        if (w.size() > kMaxAttributeWords) {
            std::printf("Too much element to define attribute\n");
            return 0;
        }
        // The attribute line is read from its end, as the number of words in front can vary.
        // "attribute mail 123 cis single" has 5 words: the syntax is at 5 - 2 = 3 and the OID at
        // 2.
        bool single = w.size() >= 4 && strcasecmp(w.back().c_str(), "single") == 0;
        size_t syntaxAt = w.size() - (single ? 2 : 1);
        // Keyword, name and OID fill the places 0 to 2, so the syntax cannot stand before 3.
        // "attribute mail cis" puts it at 2 and is refused.
        if (w.size() < 3 || syntaxAt < 3) {
            std::printf("Parsing error on line: %s\n", line.c_str());
            return 0;
        }
        size_t oidAt = syntaxAt - 1;
        name = w[1];
        // Words between the name and the OID are aliases. They do not enter the definition, and a
        // message is printed from two of them on.
        size_t aliases = oidAt - 2;
        if (aliases >= 2)
            std::printf("Multi alias ???? (%d-%d) : %s\n", 2, static_cast<int>(aliases + 1),
                        line.c_str());
        std::string oid = allDigits(w[oidAt]) ? w[oidAt] : name + "-oid";
        const char* syntaxOid = syntaxToOID(w[syntaxAt].c_str());
        value = "( " + oid + " NAME '" + name + "' SYNTAX '" +
                (syntaxOid != nullptr ? syntaxOid : w[syntaxAt]) + "' " +
                (single ? "SINGLE-VALUE  " : "") + ")";
        return 1;
    }
    // The line begins with neither keyword; type and name keep what the previous call left in
    // them.
    if (!isClass) return 1;
    type = "objectclasses";
    // The block's words, up to a blank line or the end of the file.
    std::vector<std::string> block = w;
    while (readLine(line)) {
        // Comment lines inside a block are passed over and do not end it.
        if (!line.empty() && line[0] == '#') continue;
        if (isBlankLine(line)) break;
        for (const std::string& word : words(trimmed(line))) block.push_back(word);
    }
    std::string className, oid, superior, requires, allows;
    size_t i = 0;
    while (i < block.size()) {
        // The block is read as key words, each with a list that goes on as long as its words end
        // in a comma. "requires cn, sn" gives the key "requires" and the joined text "cn $ sn",
        // the form RFC 2252 uses for lists.
        std::string key = block[i++];
        std::string joined;
        while (i < block.size()) {
            std::string v = block[i++];
            bool more = !v.empty() && v.back() == ',';
            if (more) v.pop_back();
            joined += joined.empty() ? v : " $ " + v;
            if (!more) break;
        }
        // The list of an unknown key word is read and dropped, so the next key word is still found
        // in its place.
        if (strcasecmp(key.c_str(), "objectclass") == 0)
            className = joined;
        else if (strcasecmp(key.c_str(), "oid") == 0)
            oid = joined;
        else if (strcasecmp(key.c_str(), "superior") == 0)
            superior = joined;
        else if (strcasecmp(key.c_str(), "requires") == 0)
        requires = joined;
        else if (strcasecmp(key.c_str(), "allows") == 0) allows = joined;
    }
    if (className.empty()) {
        setupLogMessage(FATAL, "schema", "object class without a name: %s", first.c_str());
        // The value is still empty, so the caller skips this block and goes on with the next
        // definition.
        return 1;
    }
    name = className;
    // Class "p" with superior "top", required "cn $ sn" and no OID gives "( p-oid NAME 'p' SUP
    // 'top' MUST ( cn $ sn ) )". Parts that the block lacks are left out.
    value = "( " + (oid.empty() ? className + "-oid" : oid) + " NAME '" + className + "' ";
    if (!superior.empty()) value += "SUP '" + superior + "' ";
    if (!requires.empty()) value += "MUST ( " + requires + " ) ";
    if (!allows.empty()) value += "MAY ( " + allows + " ) ";
    value += ")";
    return 1;
}

int LdapSchema::domodify(LDAPMod** mods) {
    return ldap->modify(kSchemaDN, mods);
}

// An existing definition is replaced only if the caller asks for it and it is not a standard one;
// otherwise a plain add is sent, and the server decides about a name it already has.
int LdapSchema::updateEntryValue(const char* type, const char* name, const char* value,
                                 int replace) {
    if (type == nullptr ||
        (strcasecmp(type, "objectclasses") != 0 && strcasecmp(type, "attributetypes") != 0))
        return 1;
    const char* existing = getValue(type, name);
    // LDAPMod takes writable char pointers, so the texts are copied into strings that live until
    // the request is done.
    std::string typeText(type), newValue(value), oldValue(existing != nullptr ? existing : "");
    char* added[] = {&newValue[0], nullptr};
    char* removed[] = {&oldValue[0], nullptr};
    LDAPMod add = {LDAP_MOD_ADD, &typeText[0], {added}};
    LDAPMod del = {LDAP_MOD_DELETE, &typeText[0], {removed}};
    if (existing != nullptr && replace != 0 && !isStandardSchema(existing)) {
        // Delete and add go in one request, which the server carries out completely or not at all,
        // in this order. The delete names the old value, so the other definitions stay.
        LDAPMod* mods[] = {&del, &add, nullptr};
        int code = domodify(mods);
        if (code != 0) setupLogMessage(FATAL, "schema", "updating %s: %s,%s", type, type, value);
        return code;
    }
    LDAPMod* mods[] = {&add, nullptr};
    int code = domodify(mods);
    if (code != 0) setupLogMessage(FATAL, "schema", "writing new %s: %s,%s", type, type, value);
    return code;
}

// Returns 1 if the path is null or the file cannot be opened.
int LdapSchema::insertSchemaFile(const char* path, int replace) {
    if (path == nullptr) return 1;
    file = std::fopen(path, "r");
    if (file == nullptr) return 1;
    // The server's definitions are needed before the first update, to tell new names from existing
    // ones. If they cannot be read, nothing is written.
    int result = retrieve();
    if (result == 0) {
        std::string type, name, value;
        while (nextEntry(type, name, value)) {
            // A line that begins with neither keyword defines nothing: skipped.
            if (value.empty()) continue;
            result = updateEntryValue(type.c_str(), name.c_str(), value.c_str(), replace);
        }
    }
    std::fclose(file);
    file = nullptr;
    return result;
}

// Replaces definitions of the same name unless they are standard ones; appendSchemaEntries only
// ever adds.
extern "C" int insertSchemaEntries(Ldap* ld, const char* path) {
    if (ld == nullptr || path == nullptr) return kLdapArgumentMissing;
    LdapSchema schema(ld);
    return schema.insertSchemaFile(path, 1);
}

extern "C" int appendSchemaEntries(Ldap* ld, const char* path) {
    if (ld == nullptr || path == nullptr) return kLdapArgumentMissing;
    LdapSchema schema(ld);
    // With 0 for replace, updateEntryValue sends no delete, so what the server has stays as it is.
    return schema.insertSchemaFile(path, 0);
}
