// Glyph names from the four `post` versions.
#include "post_names.h"

namespace tessmer {
namespace {

// Gives a glyph's name from a `post` table. The constructor reads the version and count and, for
// version 2.0, notes where each string starts; name then resolves one glyph at a time from those.
// A returned view may point into the table, so the table's bytes must outlive it.
constexpr std::string_view kNotdef = ".notdef";
constexpr size_t kCountAt = 32;
constexpr size_t kIndexAt = 34;

}  // namespace

PostNames::PostNames(ByteSpan post) : post_(post) {
    if (!post.u32(0, version_)) return;
    switch (version_) {
        case kVersion1:
            count_ = 258;
            break;
        case kVersion3:
            break;
        case kVersion2:
        case kVersion25: {
            uint16_t n = 0;
            post.u16(kCountAt, n);
            count_ = n;
            if (version_ == kVersion25) break;
            // The strings follow the index array; a string cut by the table's end is not one.
            size_t at = kIndexAt + 2 * size_t{n};
            while (post.has(at, 1) && post.has(at + 1, post.data[at])) {
                strings_.push_back(static_cast<uint32_t>(at));
                at += 1 + size_t{post.data[at]};
            }
            break;
        }
        default:
            // known_ stays false, so name answers ".notdef" for every glyph.
            return;
    }
    known_ = true;
}

std::string_view PostNames::name(unsigned i) const {
    if (!known_ || i >= count_) return kNotdef;
    switch (version_) {
        case kVersion1:
            return AppleGlyphs[i];
        case kVersion2: {
            uint16_t k = 0;
            if (!post_.u16(kIndexAt + 2 * size_t{i}, k)) return kNotdef;
            if (k < 258) return AppleGlyphs[k];
            if (k - 258u >= strings_.size()) return kNotdef;
            // Indexes from 258 up count into the table's own strings: 260 takes strings_[2].
            uint32_t at = strings_[k - 258u];
            return std::string_view(reinterpret_cast<const char*>(post_.data + at + 1),
                                    post_.data[at]);
        }
        case kVersion25: {
            if (!post_.has(kIndexAt + i, 1)) return kNotdef;
            // The byte is a signed shift from the glyph's own number: glyph 40 with byte 0xFE (-2)
            // takes standard name 38.
            long k = static_cast<long>(i) + static_cast<signed char>(post_.data[kIndexAt + i]);
            if (k < 0 || k >= 258) return kNotdef;
            return AppleGlyphs[k];
        }
        default:
            return kNotdef;
    }
}

}  // namespace tessmer
