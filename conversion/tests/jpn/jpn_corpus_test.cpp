// Real Japanese text, the translated strings of the ja gettext catalogues on this machine, through
// the Japanese converters: EUC-JP both ways against glibc iconv, Shift_JIS both ways against
// Python's shift_jis, and ISO-2022-JP output read back by glibc (lines without half-width katakana,
// which glibc's ISO-2022-JP does not have).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_test_support.h"
#include "converter_test_support.h"
#include "vqjpn31.h"

namespace {

// The translations of one catalogue, split into lines.
void addTranslations(const std::string& path, std::vector<Bytes>* lines) {
    const std::vector<Bytes> messages = catalogueTranslations(path);
    for (size_t i = 1; i < messages.size(); ++i) {  // entry 0 is the catalogue header
        const Bytes& text = messages[i];
        size_t start = 0;
        for (size_t p = 0; p <= text.size(); ++p) {
            if (p == text.size() || text[p] == '\n' || text[p] == '\0') {
                if (p > start) lines->push_back(text.substr(start, p - start));
                start = p + 1;
            }
        }
    }
}

bool tryIconv(const char* from, const char* to, const Bytes& in, Bytes* out) {
    try {
        *out = viaIconv(from, to, in);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Lines of the catalogues that hold non-ASCII text and are UTF-8 of UCS-2 (BMP) text (a few
// catalogues are in other encodings).
const std::vector<Bytes>& corpusUtf8() {
    static const std::vector<Bytes> kLines = [] {
        std::vector<Bytes> all;
        for (const std::string& path : catalogueFiles("ja")) addTranslations(path, &all);
        std::vector<Bytes> kept;
        for (const Bytes& line : all) {
            bool nonAscii = false, bmp = true;
            for (unsigned char c : line) nonAscii |= c >= 0x80, bmp &= c < 0xF0;
            Bytes ignored;
            if (nonAscii && bmp && tryIconv("UTF-8", "UTF-16LE", line, &ignored))
                kept.push_back(line);
        }
        return kept;
    }();
    return kLines;
}

Units ucs2(const Bytes& utf8) {
    return bytesToUnits(viaIconv("UTF-8", "UTF-16LE", utf8));
}

TEST(JapaneseCorpus, EucJpAgainstGlibcBothWays) {
    const auto& corpus = corpusUtf8();
    ASSERT_GT(corpus.size(), 5000u) << "the ja catalogues are missing";
    ConverterPtr dec(NEWEUCJPTOUNICODEENCODINGCONVERTER());
    ConverterPtr enc(NEWUNICODETOEUCJPENCODINGCONVERTER());
    size_t checked = 0;
    for (const Bytes& line : corpus) {
        Bytes euc;
        if (!tryIconv("UTF-8", "EUC-JP", line, &euc)) continue;
        // glibc writes U+FF5E as JIS X 0212 0x8FA2B7, which this set reads as U+007E and which
        // has no encoding here (U+FF5E gives "?"): a deliberate difference, checked elsewhere.
        if (line.find("\xEF\xBD\x9E") != Bytes::npos) continue;
        Units units = ucs2(line);
        Conversion d = convertWith(dec.get(), euc);
        ASSERT_EQ(d.status, 1) << line;
        ASSERT_EQ(bytesToUnits(d.output), units) << line;
        Conversion e = convertWith(enc.get(), unitsToBytes(units));
        ASSERT_EQ(e.status, 1) << line;
        ASSERT_EQ(spacedHex(e.output), spacedHex(euc)) << line;
        ++checked;
    }
    EXPECT_GT(checked, corpus.size() * 9 / 10);
}

TEST(JapaneseCorpus, ShiftJisAgainstPythonBothWays) {
    const auto& corpus = corpusUtf8();
    ASSERT_GT(corpus.size(), 5000u);
    Bytes joined;
    for (const Bytes& line : corpus) joined += line + "\n";
    joined.pop_back();
    Bytes peer = runPython("jpn_corpus_sjis.py", joined);
    ConverterPtr dec(NEWSJISTOUNICODEENCODINGCONVERTER());
    ConverterPtr enc(NEWUNICODETOSJISENCODINGCONVERTER());
    size_t at = 0, checked = 0;
    for (const Bytes& line : corpus) {
        ASSERT_LT(at, peer.size());
        bool encodable = peer[at] == 1;
        ++at;
        Bytes sjis = readRecord(peer, &at);
        if (!encodable) continue;
        Units units = ucs2(line);
        Conversion d = convertWith(dec.get(), sjis);
        ASSERT_EQ(d.status, 1) << line;
        ASSERT_EQ(bytesToUnits(d.output), units) << line;
        Conversion e = convertWith(enc.get(), unitsToBytes(units));
        ASSERT_EQ(e.status, 1) << line;
        ASSERT_EQ(spacedHex(e.output), spacedHex(sjis)) << line;
        ++checked;
    }
    EXPECT_EQ(at, peer.size());
    EXPECT_GT(checked, corpus.size() * 9 / 10);
}

TEST(JapaneseCorpus, Iso2022JpOutputReadsBackInGlibc) {
    const auto& corpus = corpusUtf8();
    ASSERT_GT(corpus.size(), 5000u);
    ConverterPtr enc(NEWUNICODETOISO2022JPENCODINGCONVERTER());
    ConverterPtr dec(NEWISO2022JPTOUNICODEENCODINGCONVERTER());
    size_t checked = 0;
    for (const Bytes& line : corpus) {
        Bytes jis;
        // Lines glibc can write: JIS X 0208 and ASCII only, so no half-width katakana.
        if (!tryIconv("UTF-8", "ISO-2022-JP", line, &jis)) continue;
        Units units = ucs2(line);
        Conversion e = convertWith(enc.get(), unitsToBytes(units));
        ASSERT_EQ(e.status, 1) << line;
        ASSERT_EQ(viaIconv("ISO-2022-JP", "UTF-16LE", e.output), unitsToBytes(units)) << line;
        Conversion d = convertWith(dec.get(), jis);
        ASSERT_EQ(d.status, 1) << line;
        ASSERT_EQ(bytesToUnits(d.output), units) << line;
        ++checked;
    }
    EXPECT_GT(checked, corpus.size() * 9 / 10);
}

}  // namespace
