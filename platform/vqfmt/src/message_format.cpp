// MessageFormat: parsing a pattern into literal and argument elements, and formatting
// arguments through them (see message_format.h for the pattern set).
#include "message_format.h"

#include <string>

#include "date_text.h"
#include "number_text.h"

namespace {

// These hold only fields that isSupportedDatePattern accepts, which matters because they are used
// without that check.
const char kDefaultDate[] = "yyyy-MM-dd";
const char kDefaultTime[] = "HH:mm:ss";
const char kDefaultDateTime[] = "yyyy-MM-dd HH:mm:ss";
// Argument indexes from here on are refused.
const int32_t kMaxArgumentIndex = 10000;

// The keyword form of a type or modifier: blanks around it dropped, ASCII lower case.
std::string keyword(const UnicodeString& text) {
    // A unit outside ASCII becomes 0x7f, which is neither a blank nor part of a keyword, so it
    // makes the comparison fail instead of being cut down to some ASCII letter.
    std::string out;
    for (int32_t i = 0; i < text.length(); ++i) {
        unsigned short c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned short>(c - 'A' + 'a');
        out += c < 0x80 ? static_cast<char>(c) : '\x7f';
    }
    // Text of blanks alone counts as absent, so "{0,number, }" means the same as "{0,number}".
    const size_t first = out.find_first_not_of(" \t\n\r\f");
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(" \t\n\r\f") - first + 1);
}

void append(Units& out, const UnicodeString& text) {
    for (int32_t i = 0; i < text.length(); ++i) out.push_back(text[i]);
}

void appendAscii(Units& out, const std::string& text) {
    for (char c : text) out.push_back(static_cast<unsigned short>(c));
}

}  // namespace

MessageFormat::MessageFormat(const UnicodeString& pattern, short& status)
    : locale_(Locale::getDefault()) {
    applyPattern(pattern, status);
}

MessageFormat::MessageFormat(const UnicodeString& pattern, const Locale& locale, short& status)
    : locale_(locale) {
    applyPattern(pattern, status);
}

MessageFormat::~MessageFormat() = default;

// The parsed elements hold nothing that depends on the locale, and format looks up the symbols on
// each call, so the pattern need not be parsed again.
void MessageFormat::setLocale(const Locale& locale) {
    locale_ = locale;
}

const Locale& MessageFormat::getLocale() const {
    return locale_;
}

// Outside braces a quote starts or ends literal text and '' is one quote. Inside braces the
// element splits at its first two commas into index, type and modifier; quotes are kept for
// the modifier's own pattern, and nested braces are counted.
void MessageFormat::applyPattern(const UnicodeString& pattern, short& status) {
    if (status > 0) return;
    // The order matters: a comma moves to the next part by increment, and the values index
    // segments.
    enum { kRaw, kIndex, kType, kModifier };
    UnicodeString segments[4];
    int part = kRaw;
    bool inQuote = false;
    int braces = 0;
    auto appendUnit = [&](int which, unsigned short unit) {
        segments[which] += UnicodeString(&unit, 1);
    };
    const int32_t length = pattern.length();
    for (int32_t i = 0; i < length; ++i) {
        const unsigned short c = pattern[i];
        if (part == kRaw) {
            // The doubled quote is tested first, so it yields a quote both inside and outside
            // quoted text. "It''s '{0}'" becomes the literal "It's {0}" with no argument.
            if (c == '\'') {
                if (i + 1 < length && pattern[i + 1] == '\'') {
                    appendUnit(kRaw, c);
                    ++i;
                } else {
                    inQuote = !inQuote;
                }
            } else if (c == '{' && !inQuote) {
                // A brace opens an element only outside quotes, so inQuote is false on entry and
                // can then track the element's own quotes.
                if (segments[kRaw].length() > 0) {
                    elements_.push_back({Kind::kLiteral, segments[kRaw], 0});
                    segments[kRaw] = UnicodeString();
                }
                part = kIndex;
            } else {
                appendUnit(kRaw, c);
            }
            continue;
        }
        // Commas and braces in quotes have no effect here. The quotes are copied along because the
        // date pattern is parsed again later: "{0,date,yyyy'}'MM}" hands on yyyy'}'MM.
        if (inQuote) {
            appendUnit(part, c);
            if (c == '\'') inQuote = false;
            continue;
        }
        switch (c) {
            // Only two commas split, so "{0,date,d, M}" keeps "d, M" as its modifier.
            case ',':
                if (part < kModifier)
                    ++part;
                else
                    appendUnit(part, c);
                break;
            case '{':
                ++braces;
                appendUnit(part, c);
                break;
            case '}':
                // Only a brace at depth zero ends the element; "{0,date,{d}}" has the modifier
                // "{d}".
                if (braces == 0) {
                    addArgument(segments[kIndex], segments[kType], segments[kModifier], status);
                    if (status > 0) return;
                    // Without this the next element would append to the old segments, and "{0}{1}"
                    // would read its second index as "01".
                    for (int s = kIndex; s <= kModifier; ++s) segments[s] = UnicodeString();
                    part = kRaw;
                } else {
                    --braces;
                    appendUnit(part, c);
                }
                break;
            case ' ':
                // Blanks before the type are dropped.
                if (part != kType || segments[kType].length() > 0) appendUnit(part, c);
                break;
            case '\'':
                inQuote = true;
                appendUnit(part, c);
                break;
            default:
                appendUnit(part, c);
                break;
        }
    }
    // The text ended inside an element, either for want of a closing brace or because an open
    // quote took it in. Clearing the elements leaves format with nothing to print.
    if (part != kRaw) {
        status = kSyntaxError;
        elements_.clear();
        return;
    }
    // Literal text is otherwise stored only when a brace opens, so what follows the last element
    // is stored here.
    if (segments[kRaw].length() > 0) elements_.push_back({Kind::kLiteral, segments[kRaw], 0});
}

// Turns the three segments of one element into an Element, which is stored only after every check
// has passed.
void MessageFormat::addArgument(const UnicodeString& index, const UnicodeString& type,
                                const UnicodeString& modifier, short& status) {
    Element element{Kind::kPlain, UnicodeString(), 0};
    // An empty index would pass through the digit loop untouched and be taken as argument 0.
    if (index.length() == 0) {
        status = kSyntaxError;
        return;
    }
    // Only digits are accepted, so a blank as in "{ 0}" is a syntax error, while "{007}" means 7.
    // Testing the limit after each digit keeps the value at 99999 or less, so the multiplication
    // cannot overflow.
    for (int32_t i = 0; i < index.length(); ++i) {
        const unsigned short c = index[i];
        if (c < '0' || c > '9') {
            status = kSyntaxError;
            return;
        }
        element.index = element.index * 10 + (c - '0');
        if (element.index >= kMaxArgumentIndex) {
            status = kSyntaxError;
            return;
        }
    }
    const std::string kind = keyword(type);
    const std::string style = keyword(modifier);
    if (kind.empty()) {
        element.kind = Kind::kPlain;
    } else if (kind == "number") {
        if (style.empty())
            element.kind = Kind::kNumber;
        else if (style == "integer")
            element.kind = Kind::kInteger;
        else
            status = kUnsupportedFormat;
    } else if (kind == "date" || kind == "time") {
        // Both kinds are formatted alike from element.text and differ only in the default pattern,
        // so a time element may also show date fields.
        element.kind = kind == "date" ? Kind::kDate : Kind::kTime;
        // The lower-case style only tells whether a modifier is there. The pattern is checked and
        // stored from the modifier itself, since M is the month and m the minute.
        if (style.empty())
            element.text = UnicodeString(kind == "date" ? kDefaultDate : kDefaultTime);
        else if (isSupportedDatePattern(modifier))
            element.text = modifier;
        else
            status = kUnsupportedFormat;
    } else {
        status = kUnsupportedFormat;
    }
    if (status > 0) return;
    elements_.push_back(element);
}

// Text is gathered in a local buffer and appended to result only at the end, so a call that fails
// on a later argument leaves result as it was.
UnicodeString& MessageFormat::format(const Formattable* arguments, int32_t count,
                                     UnicodeString& result, FieldPosition&, short& status) const {
    if (status > 0) return result;
    const NumberSymbols symbols = symbolsFor(locale_);
    Units out;
    for (const Element& element : elements_) {
        if (element.kind == Kind::kLiteral) {
            append(out, element.text);
            continue;
        }
        // The placeholder is rebuilt from the parsed index, so "{5,number}" without an argument 5
        // prints "{5}".
        if (arguments == nullptr || element.index >= count) {
            appendAscii(out, "{" + std::to_string(element.index) + "}");
            continue;
        }
        const Formattable& argument = arguments[element.index];
        const Formattable::Type type = argument.getType();
        const bool number = type == Formattable::kDouble || type == Formattable::kLong;
        switch (element.kind) {
            case Kind::kPlain:
            case Kind::kNumber:
            case Kind::kInteger:
                // Plain elements take strings and dates first, and what remains must be a number.
                // The kind has to be tested because getDouble and getLong answer 0 for another
                // kind, which would print a false zero.
                if (type == Formattable::kString && element.kind == Kind::kPlain) {
                    append(out, argument.getString());
                } else if (type == Formattable::kDate && element.kind == Kind::kPlain) {
                    appendDate(argument.getDate(), UnicodeString(kDefaultDateTime), out);
                } else if (!number) {
                    status = kIllegalArgument;
                    return result;
                } else if (type == Formattable::kLong) {
                    // A long has no fraction, so number, integer and plain elements print it the
                    // same way.
                    appendLong(argument.getLong(), symbols, out);
                } else {
                    appendDouble(argument.getDouble(), element.kind == Kind::kInteger ? 0 : 3,
                                 symbols, out);
                }
                break;
            case Kind::kDate:
            case Kind::kTime:
                // Numbers are accepted as milliseconds since 1970: the long 86400000 through
                // "{0,date}" prints 1970-01-02. Only a string is refused.
                if (type == Formattable::kString) {
                    status = kIllegalArgument;
                    return result;
                }
                appendDate(type == Formattable::kDate   ? argument.getDate()
                           : type == Formattable::kLong ? argument.getLong()
                                                        : argument.getDouble(),
                           element.text, out);
                break;
            // Literals were handled before the switch; the case is here so that each Kind is
            // named.
            case Kind::kLiteral:
                break;
        }
    }
    result += UnicodeString(out.data(), static_cast<int32_t>(out.size()));
    return result;
}
