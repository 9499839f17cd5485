// The test fonts' tables and their assembly.
#include "sfnt_builder.h"

#include <algorithm>
#include <stdexcept>

namespace tessmer_test {

// Assembles big-endian TrueType tables as byte strings and joins them into a font file. The table
// functions concatenate be16 and be32 fields, and SfntBuilder's constructor fills a map from tag
// to bytes with their results. A caller may swap or erase entries before build lays out the
// directory and bodies from what the map then holds; directoryEntry, patch16 and patch32 alter the
// finished bytes. Replacing one table does not adjust the others, so `head`, `loca`, `maxp` and
// `glyf` have to be kept in step by the caller.
std::string be16(unsigned v) {
    return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string be32(unsigned v) {
    return be16(v >> 16) + be16(v & 0xFFFF);
}

// Overwrites in place, so later offsets hold as long as at + 2 lies within bytes; a position past
// the end throws std::out_of_range.
void patch16(std::string& bytes, size_t at, unsigned v) {
    bytes.replace(at, 2, be16(v));
}

void patch32(std::string& bytes, size_t at, unsigned v) {
    bytes.replace(at, 4, be32(v));
}

std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{'\0', c};
    return out;
}

// The fields add up to 54 bytes, with locFormat at offset 50. Negative bounds are masked to 16
// bits: xMin -100 becomes 0xFF9C. The checksum field stays zero.
std::string headTable(const Head& h) {
    std::string t = be32(h.version) + be32(h.revision) + be32(0) + be32(0x5F0F3CF5) + be16(0) +
                    be16(static_cast<unsigned>(h.unitsPerEm)) + std::string(16, '\0') +
                    be16(h.xMin & 0xFFFF) + be16(h.yMin & 0xFFFF) + be16(h.xMax & 0xFFFF) +
                    be16(h.yMax & 0xFFFF) + be16(0) + be16(8) + be16(2) +
                    be16(static_cast<unsigned>(h.locFormat) & 0xFFFF) + be16(0);
    return t;
}

std::string maxpTable(unsigned numGlyphs) {
    return be32(0x00010000) + be16(numGlyphs) + std::string(26, '\0');
}

std::string locaTable(const std::vector<uint32_t>& offsets, int format) {
    std::string t;
    // Format 0 holds byte offsets up to 131,070 and loses the low bit of an odd one: 120,000 is
    // stored as 60,000.
    for (uint32_t o : offsets) t += format == 0 ? be16(o / 2) : be32(o);
    return t;
}

std::string nameTable(std::vector<NameRecord> records) {
    std::sort(records.begin(), records.end(), [](const NameRecord& a, const NameRecord& b) {
        return std::tie(a.platform, a.encoding, a.language, a.nameID) <
               std::tie(b.platform, b.encoding, b.language, b.nameID);
    });
    // Text offsets count from the end of the records, 6 + 12 bytes a record: byte 54 for four
    // records.
    std::string head = be16(0) + be16(static_cast<unsigned>(records.size())) +
                       be16(6 + 12 * static_cast<unsigned>(records.size()));
    std::string strings;
    for (const NameRecord& r : records) {
        head += be16(r.platform) + be16(r.encoding) + be16(r.language) + be16(r.nameID) +
                be16(static_cast<unsigned>(r.text.size())) +
                be16(static_cast<unsigned>(strings.size()));
        strings += r.text;
    }
    return head + strings;
}

std::string postTable(unsigned version, const std::string& body, unsigned minMem, unsigned maxMem) {
    return be32(version) + be32(0) + be16(0) + be16(0) + be32(0) + be32(minMem) + be32(maxMem) +
           be32(0) + be32(0) + body;
}

std::string postTable2(const std::vector<std::string>& names) {
    static const char* const kStandard[] = {".notdef", ".null", "nonmarkingreturn", "space"};
    std::string index = be16(static_cast<unsigned>(names.size()));
    std::string strings;
    unsigned extra = 0;
    for (const std::string& n : names) {
        // Only the names in kStandard get their fixed number; another name, even a standard one
        // such as "a", takes 258 plus its place among the strings. {"b", "c", "a"} gives 258, 259,
        // 260. One byte holds a string's length, so a name must stay under 256 bytes.
        auto s = std::find(std::begin(kStandard), std::end(kStandard), n);
        if (s != std::end(kStandard)) {
            index += be16(static_cast<unsigned>(s - std::begin(kStandard)));
        } else {
            index += be16(258 + extra++);
            strings += static_cast<char>(n.size()) + n;
        }
    }
    return postTable(0x00020000, index + strings);
}

std::string cmapTable(const std::vector<CmapSubtable>& subtables) {
    std::string head = be16(0) + be16(static_cast<unsigned>(subtables.size()));
    std::string body;
    // Offsets count from the start of the whole table: with two subtables the first lies at 4 + 8
    // * 2 = 20.
    size_t start = 4 + 8 * subtables.size();
    for (const CmapSubtable& s : subtables) {
        head +=
            be16(s.platform) + be16(s.encoding) + be32(static_cast<unsigned>(start + body.size()));
        body += s.data;
    }
    return head + body;
}

std::string cmapFormat0(const std::map<unsigned, unsigned>& glyphs) {
    std::string t = be16(0) + be16(262) + be16(0);
    std::string array(256, '\0');
    // The code indexes 256 bytes unchecked, so it must be below 256; the glyph number keeps its
    // low byte.
    for (auto [code, glyph] : glyphs) array[code] = static_cast<char>(glyph);
    return t + array;
}

std::string cmapFormat4(const std::map<unsigned, unsigned>& glyphs) {
    std::vector<unsigned> ends, starts, deltas;
    for (auto [code, glyph] : glyphs) {
        ends.push_back(code);
        starts.push_back(code);
        // The difference wraps modulo 65,536: code 0x42 to glyph 1 gives 0xFFBF, and 0x42 + 0xFFBF
        // comes back to 1. The map's ascending order supplies the ordered end codes that the
        // format needs.
        deltas.push_back((glyph - code) & 0xFFFF);
    }
    ends.push_back(0xFFFF);
    starts.push_back(0xFFFF);
    // 0xFFFF + 1 wraps to 0, so the final segment leads to the missing glyph.
    deltas.push_back(1);
    unsigned segs = static_cast<unsigned>(ends.size());
    std::string body = be16(0) + be16(segs * 2) + be16(0) + be16(0) + be16(0);
    for (unsigned e : ends) body += be16(e);
    body += be16(0);
    for (unsigned s : starts) body += be16(s);
    for (unsigned d : deltas) body += be16(d);
    for (unsigned i = 0; i < segs; ++i) body += be16(0);
    return be16(4) + be16(static_cast<unsigned>(body.size() + 4)) + body;
}

std::string cmapFormat6(unsigned firstCode, const std::vector<unsigned>& glyphs) {
    std::string t = be16(6) + be16(static_cast<unsigned>(10 + 2 * glyphs.size())) + be16(0) +
                    be16(firstCode) + be16(static_cast<unsigned>(glyphs.size()));
    for (unsigned g : glyphs) t += be16(g);
    return t;
}

std::string cmapFormat2(const std::map<unsigned, unsigned>& glyphs) {
    // Subheader 0 holds the single bytes; every byte from 0x81 that is not one of them leads a
    // two-byte code with a subheader of its own, covering trail bytes 0x40 to 0xFF, as in a real
    // font (a lead byte without one would fall back on subheader 0).
    std::vector<unsigned> leads;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        if (glyphs.count(lead) == 0) leads.push_back(lead);
    std::vector<unsigned> keys(256, 0);
    // A key is the subheader's number times 8. With 0xB1 as a single byte, 125 leads remain; 0x81
    // gets key 8 and 0x82 gets 16.
    for (size_t k = 0; k < leads.size(); ++k) keys[leads[k]] = 8 * static_cast<unsigned>(k + 1);
    size_t headers = leads.size() + 1;
    std::vector<std::vector<unsigned>> arrays(headers);
    arrays[0].assign(256, 0);
    for (size_t k = 1; k < headers; ++k) arrays[k].assign(0xC0, 0);
    for (auto [code, glyph] : glyphs) {
        if (code <= 0xFF) {
            arrays[0][code] = glyph;
        } else {
            // 0x82A0 goes to array 2 at 0xA0 - 0x40 = 0x60. The lead must be one of leads and the
            // trail at least 0x40, as nothing here checks them.
            size_t k = keys[code >> 8] / 8;
            arrays[k][(code & 0xFF) - 0x40] = glyph;
        }
    }
    std::string t = be16(2) + be16(0) + be16(0);
    for (unsigned key : keys) t += be16(key);
    // Each idRangeOffset counts from its own field to the subheader's glyph array.
    size_t subheadersAt = t.size();
    size_t arrayAt = subheadersAt + 8 * headers;
    std::string arraysBytes;
    for (size_t k = 0; k < headers; ++k) {
        size_t field = subheadersAt + 8 * k + 6;
        unsigned first = k == 0 ? 0 : 0x40;
        // With 126 subheaders the first starts at byte 518 and the arrays at 1,526, so subheader
        // 0's offset, counted from byte 524, is 1,002.
        t += be16(first) + be16(static_cast<unsigned>(arrays[k].size())) + be16(0) +
             be16(static_cast<unsigned>(arrayAt + arraysBytes.size() - field));
        for (unsigned g : arrays[k]) arraysBytes += be16(g);
    }
    t += arraysBytes;
    patch16(t, 2, static_cast<unsigned>(t.size()));
    return t;
}

SfntBuilder::SfntBuilder(unsigned glyphs) {
    std::vector<uint32_t> offsets{0};
    std::string glyf;
    std::vector<std::string> names{".notdef"};
    std::map<unsigned, unsigned> cmap;
    for (unsigned g = 0; g < glyphs; ++g) {
        // Lengths in multiples of 4 keep the offsets even, as the halved `loca` format needs: four
        // glyphs give 0, 0, 4, 12, 24.
        glyf += std::string(4 * (g % 4), static_cast<char>(g));
        offsets.push_back(static_cast<uint32_t>(glyf.size()));
        if (g > 0) {
            names.push_back(std::string("glyph") + std::to_string(g));
            cmap[static_cast<unsigned>('A' + g)] = g;
        }
    }
    tables_["cvt "] = be16(0) + be16(1);
    tables_["fpgm"] = std::string(3, '\xB0');
    tables_["prep"] = std::string(5, '\xB0');
    tables_["glyf"] = glyf;
    tables_["head"] = headTable(Head{});
    tables_["hhea"] = be32(0x00010000) + std::string(30, '\0') + be16(glyphs);
    tables_["hmtx"] = std::string(4 * glyphs, '\x01');
    tables_["loca"] = locaTable(offsets, 0);
    tables_["maxp"] = maxpTable(glyphs);
    tables_["name"] = nameTable({{1, 0, 0, 6, "TestFont-Mac"},
                                 {3, 1, 0x409, 6, utf16("TestFont")},
                                 {3, 1, 0x409, 4, utf16("Test Font Full")},
                                 {1, 0, 0, 1, "Test Family"}});
    tables_["post"] = postTable2(names);
    tables_["cmap"] = cmapTable({{3, 1, cmapFormat4(cmap)}});
}

std::string SfntBuilder::build(bool padLast, const std::string& trailing) const {
    unsigned n = static_cast<unsigned>(tables_.size());
    std::string dir = be32(0x00010000) + be16(n) + be16(0) + be16(0) + be16(0);
    std::string body;
    size_t offset = 12 + 16 * n;
    size_t i = 0;
    for (const auto& [tag, data] : tables_) {
        if (tag.size() != 4) throw std::logic_error("a tag is four bytes");
        // The checksum is left zero. The offset is taken before data is appended, and the padding
        // of earlier tables keeps it a multiple of 4.
        dir += tag + be32(0) + be32(static_cast<unsigned>(offset + body.size())) +
               be32(static_cast<unsigned>(data.size()));
        body += data;
        bool last = ++i == tables_.size();
        // A length of 5 adds 3 bytes, one of 4 none. In the default font `prep` sorts last and has
        // 5 bytes, so padLast = false leaves off 3 bytes.
        if (padLast || !last) body += std::string((4 - data.size() % 4) % 4, '\0');
    }
    return dir + body + trailing;
}

size_t directoryEntry(const std::string& font, const std::string& tag) {
    unsigned n = (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    // The result is the start of the entry; its offset field lies 8 bytes on and its length field
    // 12.
    for (size_t i = 0; i < n; ++i)
        if (font.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
    throw std::logic_error("no table " + tag);
}

}  // namespace tessmer_test
