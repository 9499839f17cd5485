// The .properties grammar: every byte is one ISO 8859-1 unit; keys end at the first separator
// or blank and have no escapes; values run to the end of the line with backslash escapes and
// continuation lines.
#ifndef VQRES_PROPERTY_FILE_PARSER_H
#define VQRES_PROPERTY_FILE_PARSER_H

#include <cstddef>

class Hashtable;

// Adds every entry of the bytes to the table (UnicodeStringKey keys, UnicodeString* values); a
// later entry with the same key replaces the value. False when memory ran out.
bool parseProperties(const unsigned char* data, size_t length, Hashtable& table);

#endif
