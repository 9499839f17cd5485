// The page-text table: filled once from the registered built-in list, overridden by product
// information, read with line breaks unescaped. Texts that a suite can override are filled
// through formatText, never through printf.
#include "setupkit/page_texts.h"

#include <strings.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "setupkit/line_break_unescape.h"

// Page texts live in this one process-wide store, and its being empty is the sign that the
// built-in list still has to be loaded. getResource() loads it on first use, so
// registerStringTable() has to come before the first read, and setResource() only after a load: a
// text set earlier makes the store non-empty and keeps the built-in ones out.
NVPair globalResource;

namespace {

const StringTableEntry* gTable = nullptr;

// The texts whose "%s" is the suite's name.
const char* const kNamedTexts[] = {"dialog_welcome_text", "kesmar_dialog_welcome_text",
                                   "dialog_selection_text1"};

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using HeapText = std::unique_ptr<char, FreeDeleter>;

}  // namespace

void registerStringTable(const StringTableEntry* table) {
    gTable = table;
}

void initResource(NVPair* productInfo) {
    if (globalResource.isEmpty()) {
        for (const StringTableEntry* row = gTable != nullptr ? gTable : string_table;
             row->key != nullptr; ++row)
            globalResource.set(row->key, row->text);
    }
    if (productInfo == nullptr) return;
    for (int i = 0; i < productInfo->numName(); ++i) {
        const char* name = productInfo->name(i);
        setResource(name, productInfo->get(name));
    }
}

void setResource(const char* key, const char* text) {
    // An empty override is ignored, so product information cannot blank a built-in text.
    if (key == nullptr || text == nullptr || *text == '\0') return;
    globalResource.set(key, text);
}

// The result is a new heap string that the caller frees.
char* getResourceString(NVPair& table, const char* key) {
    const char* text = table.get(key);
    return text != nullptr ? vqUnescapeLineBreaks(text) : nullptr;
}

VqString getResource(const char* key) {
    if (key == nullptr) return VqString();
    if (globalResource.isEmpty()) initResource(nullptr);
    HeapText text(getResourceString(globalResource, key));
    if (!text) return VqString();
    for (const char* named : kNamedTexts) {
        if (strcasecmp(key, named) != 0) continue;
        HeapText name(getResourceString(globalResource, "Name"));
        if (name) return formatText(text.get(), {name.get()});
    }
    return VqString(text.get());
}

// Arguments are strings for %d too. "%s has %d" with {"A", "3"} gives "A has 3"; with {"A"} alone
// the %d stays as written. Inserted text is not scanned again, so a % in it stays plain.
VqString formatText(const char* text, std::initializer_list<const char*> args) {
    if (text == nullptr) return VqString();
    std::string out;
    auto arg = args.begin();
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && arg != args.end()) {
            out += *arg != nullptr ? *arg : "";
            ++arg;
            ++p;
            continue;
        }
        out += *p;
    }
    return VqString(out.c_str());
}
