// The .properties grammar (see property_file_parser.h).
#include "property_file_parser.h"

#include <new>
#include <vector>

#include "vquni/hashkey.h"
#include "vquni/hashtable.h"
#include "vquni/unicode_string.h"

namespace {

using Units = std::vector<unsigned short>;

// Cursor over bytes that the caller keeps alive; nothing is copied. A caller reads an entry in
// file order: key(), the separator, then value(), each starting where the last one stopped.
class PropertyScanner {
  public:
    PropertyScanner(const unsigned char* data, size_t length) : p_(data), end_(data + length) {}

    bool atEnd() const { return p_ == end_; }
    // Bytes are unsigned, so -1 at the end cannot be confused with a data byte such as 0xFF.
    int peek() const { return atEnd() ? -1 : *p_; }
    int next() { return atEnd() ? -1 : *p_++; }

    void skipWhile(bool (*in)(int)) {
        while (!atEnd() && in(*p_)) ++p_;
    }

    // The key: up to the first '=', ':', blank or line end; no escapes.
    void key(Units& out) {
        while (!atEnd() && !endsKey(*p_)) out.push_back(*p_++);
    }

    // The value: to the line end, with escapes and continuations.
    void value(Units& out) {
        // The closing line end is consumed but not stored, so the next entry starts on a fresh
        // line.
        for (int c = next(); c != -1 && c != '\n' && c != '\r'; c = next()) {
            if (c != '\\') {
                out.push_back(static_cast<unsigned short>(c));
                continue;
            }
            c = next();
            switch (c) {
                case -1:
                    return;
                case '\n':
                    // The line break and the next line's indent vanish: "ab\", newline, "  cd"
                    // gives "abcd".
                    skipWhile(isBlank);
                    break;
                case '\r':
                    if (peek() == '\n' || peek() == ' ' || peek() == '\t') {
                        // CR LF counts as one line break, so the LF must go before the indent is
                        // skipped.
                        if (peek() == '\n') next();
                        skipWhile(isBlank);
                    } else if (!atEnd()) {
                        out.push_back(static_cast<unsigned short>(next()));
                    }
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u':
                    out.push_back(unicodeEscape());
                    break;
                default:
                    // A backslash before any other byte just drops out: "\:" gives ":" and "\\"
                    // gives one backslash.
                    out.push_back(static_cast<unsigned short>(c));
                    break;
            }
        }
    }

    static bool isBlank(int c) { return c == ' ' || c == '\t'; }
    static bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isLineEnd(int c) { return c == '\n' || c == '\r'; }
    static bool endsKey(int c) { return c == '=' || c == ':' || isSpace(c); }

  private:
    // After "\u": further 'u's, then up to four hex digits; a non-digit ends the escape early
    // and is dropped.
    unsigned short unicodeEscape() {
        skipWhile([](int c) { return c == 'u'; });
        unsigned value = 0;
        for (int i = 0; i < 4 && !atEnd(); ++i) {
            const int c = next();
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return static_cast<unsigned short>(value);
    }

    const unsigned char* p_;
    const unsigned char* end_;
};

// Builds the heap objects for one entry and hands them to the table. On failure both are deleted
// here and the table is unchanged.
bool store(Hashtable& table, const Units& key, const Units& value) {
    UnicodeString* text =
        new (std::nothrow) UnicodeString(value.data(), static_cast<int32_t>(value.size()));
    UnicodeStringKey* hashkey = new (std::nothrow)
        UnicodeStringKey(UnicodeString(key.data(), static_cast<int32_t>(key.size())));
    // The null tests must come first, since the later ones dereference. Deleting a null pointer
    // below is harmless.
    if (text == nullptr || hashkey == nullptr || text->isBogus() || hashkey->string().isBogus()) {
        delete text;
        delete hashkey;
        return false;
    }
    // The table keeps the key it holds and adopts only new ones.
    const bool known = table.get(*hashkey) != nullptr;
    // The lookup has to precede this call, because afterwards the key is present either way and a
    // duplicate could not be told from a new one.
    table.put(hashkey, text);
    if (known) delete hashkey;
    return true;
}

}  // namespace

// Each round handles one comment or one entry. Empty input returns true and adds nothing; on
// false, entries stored earlier stay in the table, so the caller must discard it.
bool parseProperties(const unsigned char* data, size_t length, Hashtable& table) {
    PropertyScanner in(data, length);
    Units key;
    Units value;
    for (;;) {
        in.skipWhile(PropertyScanner::isSpace);
        if (in.atEnd()) return true;
        if (in.peek() == '#' || in.peek() == '!') {
            while (!in.atEnd() && !PropertyScanner::isLineEnd(in.peek())) in.next();
            // The line end is left for the whitespace skip above. A backslash at the end of a
            // comment does not continue it.
            continue;
        }
        key.clear();
        value.clear();
        in.key(key);
        if (PropertyScanner::isBlank(in.peek())) in.skipWhile(PropertyScanner::isBlank);
        // At most one separator is taken, so "k \t=v" gives "k" and "v", while "k==v" gives "=v".
        // A blank alone also separates: "k v" gives "v".
        if (in.peek() == '=' || in.peek() == ':') in.next();
        in.value(value);
        if (!store(table, key, value)) return false;
    }
}
