// GlyphTable: names copied out of the `post` table, so they outlive the font's mapping.
#include "convert/glyph_table.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <memory>
#include <numeric>
#include <vector>

#include "convert/truetype_font.h"
#include "post_names.h"

namespace tessmer {

// Assign starts with Reset, which reads the members, so this relies on their default initializers
// in the class.
GlyphTable::GlyphTable(const unsigned char* post, unsigned size) {
    Assign(post, size);
}

// Frees by count_ and nulls the pointers afterwards, so a second call, or the destructor after it,
// has nothing left to free.
void GlyphTable::Reset() {
    for (unsigned i = 0; names_ != nullptr && i < count_; ++i) delete[] names_[i];
    delete[] names_;
    delete[] order_;
    names_ = nullptr;
    order_ = nullptr;
    count_ = 0;
    sorted_ = assigned_ = false;
}

void GlyphTable::Assign(const unsigned char* post, unsigned size) {
    // The old names go before the new table is checked, so a failed call leaves the table empty
    // rather than unchanged.
    Reset();
    if (post == nullptr) throw int{TrueTypeFont::kErrIncorrect};
    PostNames names(ByteSpan{post, size});
    if (!names.known()) throw TrueTypeFont::TT_ERROR(TrueTypeFont::kErrIncorrect);
    // Versions 1.0 and 3.0 carry no count: 1.0 names the 258 standard glyphs, 3.0 none.
    unsigned n = names.count();
    // The zeroed pointers let Reset run over slots not yet filled if a later allocation throws.
    names_ = new char*[n]();
    order_ = new uint16_t[n];
    count_ = static_cast<uint16_t>(n);
    for (unsigned i = 0; i < n; ++i) {
        std::string_view s = names.name(i);
        // strcmp in Sort and Find needs the terminator, which a string_view does not promise.
        names_[i] = new char[s.size() + 1];
        std::memcpy(names_[i], s.data(), s.size());
        names_[i][s.size()] = '\0';
        order_[i] = static_cast<uint16_t>(i);
    }
    assigned_ = true;
}

void GlyphTable::Sort() {
    // An index sort by strcmp order that moves each name with its glyph number. (A plain
    // middle-element quicksort would take quadratic time and deep recursion on a crafted table.)
    std::vector<unsigned> by(count_);
    std::iota(by.begin(), by.end(), 0u);
    std::stable_sort(by.begin(), by.end(), [this](unsigned a, unsigned b) {
        return std::strcmp(names_[a], names_[b]) < 0;
    });
    // Copies are needed because writing in place would overwrite entries still to be read. Names
    // B, C, A give by = 2, 0, 1, so names become A, B, C and order 2, 0, 1.
    std::vector<char*> names(count_);
    std::vector<uint16_t> order(count_);
    for (unsigned i = 0; i < count_; ++i) {
        names[i] = names_[by[i]];
        order[i] = order_[by[i]];
    }
    std::copy(names.begin(), names.end(), names_);
    std::copy(order.begin(), order.end(), order_);
    sorted_ = true;
}

// The result is a position, to be passed to glyph() for the glyph number. The first search may
// reorder the table, so positions taken earlier no longer hold. Among equal names, whichever the
// halving meets first is returned.
int GlyphTable::Find(const char* name) {
    if (count_ == 0) return -1;
    if (!sorted_) Sort();
    long lo = 0;
    long hi = count_ - 1;
    while (lo <= hi) {
        long mid = (lo + hi) / 2;
        int c = std::strcmp(name, names_[mid]);
        if (c == 0) return static_cast<int>(mid);
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

std::ostream& operator<<(std::ostream& os, const GlyphTable& t) {
    os << "GlyphTable {" << std::endl << "\tNumber of glyphs: " << t.count() << std::endl;
    for (unsigned i = 0; i < t.count(); ++i)
        os << "\t" << std::setw(3) << t.glyph(i) << ": '" << t.name(i) << "'" << std::endl;
    os << "}" << std::endl << std::endl;
    return os;
}

// The scan is linear because after Sort a glyph number is no longer its own position.
const char* GetGlyphByNumber(const GlyphTable& t, int glyph) {
    for (unsigned i = 0; i < t.count(); ++i)
        if (t.glyph(i) == glyph) return t.name(i);
    return ".notdef";
}

}  // namespace tessmer
