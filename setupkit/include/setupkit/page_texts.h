// Page texts: the process-wide table from key to the text a setup program shows (page texts,
// prompts, messages, the name and vendor in the page head), filled from a built-in list and
// overridden by the suite's product information.
#ifndef VQ_PAGE_TEXTS_H
#define VQ_PAGE_TEXTS_H

#include <initializer_list>

#include "setupkit/nv_pair.h"
#include "setupkit/vq_string.h"

// One row of a built-in list; a list ends with a row whose key is null.
struct StringTableEntry {
    const char* key;
    const char* text;
};

// The kit's list: the 69 rows both setup programs show, in their fixed order.
extern const StringTableEntry string_table[];

// The process-wide table (empty until the first initResource or getResource).
extern NVPair globalResource;

// Names the built-in list that fills the table (null: the kit's string_table). A program calls
// it before its first look-up; it does not refill a table already filled.
void registerStringTable(const StringTableEntry* table);

// Fills the table from the built-in list when it is empty, then stores every non-empty top-level
// value of productInfo (when given) over the text of the same key.
void initResource(NVPair* productInfo);
// Stores text under key unless text is null or empty.
void setResource(const char* key, const char* text);
// A new copy (free with free) of the key's text with each blank + backslash + 'n' made a line
// feed, or null when the key is absent.
char* getResourceString(NVPair& table, const char* key);
// The text to show for key, empty when unknown. The welcome texts and "dialog_selection_text1"
// get the suite's "Name" in their "%s".
VqString getResource(const char* key);

// Fills the "%s" and "%d" places of a text that may come from outside (an info file) in order
// from args; every other '%' is an ordinary character, and places beyond the arguments stay as
// written. Texts are never handed to printf as formats.
VqString formatText(const char* text, std::initializer_list<const char*> args);

#endif
