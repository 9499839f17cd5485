// Splitting an Accept-Language value into language tags ordered by their quality values.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "language_range.h"
#include "nls_locale_spec.h"

namespace {

// Turns a comma-separated header value into fixed-size tag buffers, highest quality first.
// NLS_AcceptLangList cuts the text at commas and passes each piece to parseItem, which reads the
// weight through parseQuality and checks the tag with isLanguageRange. A refused piece is skipped
// without ending the list. Sorting comes before the cap on the count, so a late item with a high
// quality can still displace earlier ones.
const char* kBlanks = " \t";

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A quality value: "0" or "1", or "0." with up to three digits, or "1." with up to three zeros.
// Thousandths, or -1 when malformed.
int parseQuality(const std::string& text) {
    if (text.empty() || (text[0] != '0' && text[0] != '1')) return -1;
    if (text.size() == 1) return (text[0] - '0') * 1000;
    if (text[1] != '.' || text.size() > 5) return -1;
    int value = (text[0] - '0') * 1000;
    int scale = 100;
    // The scale falls from 100 to 10 to 1, so "0.25" gives 200 + 50 = 250. The size limit of five
    // above keeps it from reaching 0 while digits remain.
    for (size_t i = 2; i < text.size(); ++i, scale /= 10) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value += (text[i] - '0') * scale;
    }
    // "1.5" adds up to 1500 and is refused here.
    return value <= 1000 ? value : -1;
}

struct Item {
    std::string tag;
    int quality;
};

// One comma-separated item: a tag and optional parameters, of which only q is known.
bool parseItem(const std::string& text, Item& item) {
    size_t semicolon = text.find(';');
    // Without a semicolon the count is npos, and substr then takes the whole text.
    item.tag = trim(text.substr(0, semicolon));
    item.quality = 1000;
    while (semicolon != std::string::npos) {
        const size_t next = text.find(';', semicolon + 1);
        const std::string parameter = trim(text.substr(semicolon + 1, next - semicolon - 1));
        if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') ||
            parameter[1] != '=')
            return false;
        // A repeated q overrides the earlier one, but a malformed one refuses the item at once.
        item.quality = parseQuality(parameter.substr(2));
        if (item.quality < 0) return false;
        semicolon = next;
    }
    return item.quality > 0 && isLanguageRange(item.tag.c_str());
}

}  // namespace

extern "C" int NLS_AcceptLangList(const char* acceptLanguage, int maxTags,
                                  char tags[][NLS_ACCEPT_LANG_TAG_SIZE]) {
    if (acceptLanguage == nullptr || tags == nullptr || maxTags <= 0) return 0;
    std::vector<Item> items;
    const std::string text(acceptLanguage);
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        Item item;
        if (parseItem(text.substr(start, comma - start), item)) items.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Stability keeps tags of equal quality in header order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.quality > b.quality; });
    const int count = std::min<int>({static_cast<int>(items.size()), maxTags, NLS_ACCEPT_LANG_MAX});
    for (int i = 0; i < count; ++i) {
        // The extra byte is the NUL; isLanguageRange has already refused tags that would not leave
        // room for it.
        std::memcpy(tags[i], items[i].tag.c_str(), items[i].tag.size() + 1);
    }
    return count;
}
