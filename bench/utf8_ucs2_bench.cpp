// UTF-8 -> UCS-2 and UCS-2 -> UTF-8 on 1 MB of real text, the core's converters beside glibc
// iconv(3) in the same run; prints the iconv/ours time ratio for each case at the end.
// Text: translated messages of the gettext catalogues under /usr/share/locale (all languages, and
// the non-Latin scripts alone), and the licence texts under /usr/share/common-licenses (ASCII).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "builtin_factories.h"

namespace {

using namespace vqbench;

// True for well-formed UTF-8 of the BMP only, so that iconv's UCS-2 takes it as well.
bool bmpUtf8(const std::string& s) {
    // Only the verdict of the conversion matters; the converted text is dropped.
    std::string ucs2;
    return iconvAll("UTF-8", "UCS-2LE", s, &ucs2);
}

// The catalogues of every language, or of the given ones only (directories under the root).
std::string catalogueText(const std::vector<std::string>& languages) {
    std::vector<std::string> files;
    if (languages.empty()) files = listFiles("/usr/share/locale", ".mo");
    for (const std::string& language : languages) {
        for (std::string& file : listFiles("/usr/share/locale/" + language, ".mo"))
            files.push_back(std::move(file));
    }
    // Sorting makes the corpus independent of the order in which the directories are listed, so
    // runs on the same machine convert the same text.
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> catalogues;
    for (const std::string& path : files) catalogues.push_back(moTranslations(readFile(path)));
    std::string text;
    // Spread over every language: a few strings from each catalogue in turn.
    for (size_t round = 0; text.size() < kCorpusSize && round < 64; ++round) {
        for (const std::vector<std::string>& translations : catalogues) {
            // Round r takes strings 8r to 8r + 7 of each catalogue, so round 2 takes 16 to 23.
            // With 64 rounds a catalogue gives at most 512 strings, and the text can stay below
            // kCorpusSize when the catalogues are few or short.
            for (size_t i = round * 8; i < translations.size() && i < round * 8 + 8; ++i) {
                std::string s = translations[i];
                // A .mo file separates the plural forms of one message with NUL bytes; they become
                // lines of their own.
                std::replace(s.begin(), s.end(), '\0', '\n');
                if (!bmpUtf8(s)) continue;
                text += s;
                text += '\n';
            }
            // Checked after each catalogue, so the text runs over by at most eight strings, which
            // trim cuts off.
            if (text.size() >= kCorpusSize) break;
        }
    }
    return text;
}

std::string licenceText() {
    std::vector<std::string> files = listFiles("/usr/share/common-licenses", "");
    std::string text;
    // The same files are added again until the text is long enough. Without the check for an empty
    // list the loop would never end where no licence files are found.
    while (text.size() < kCorpusSize && !files.empty()) {
        for (const std::string& path : files) text += readFile(path);
    }
    return text;
}

// Cuts at a character boundary at or below 1 MB.
std::string trim(std::string text) {
    // When the text is no longer than the limit, text[end] is the string's terminating NUL, which
    // is no continuation byte, so nothing is cut. Otherwise end steps back over continuation
    // bytes: if it falls on the 0xA9 of C3 A9, it moves to the C3 and the whole character is
    // dropped.
    size_t end = std::min(text.size(), kCorpusSize);
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// One text in both encodings, so the two directions convert the same characters. The ucs2 member
// holds raw bytes, two for each unit.
struct Corpus {
    std::string utf8;
    std::string ucs2;
};

// Builds a corpus on first request and keeps it for the rest of the run. The returned reference
// stays valid while others are added, because std::map does not move its elements. The numbers 0
// to 2 must agree with kCorpusNames and with the registered Args.
const Corpus& getCorpus(int which) {
    static std::map<int, Corpus> corpora;
    auto it = corpora.find(which);
    if (it != corpora.end()) return it->second;
    Corpus c;
    if (which == 0) c.utf8 = trim(catalogueText({}));
    if (which == 1) c.utf8 = trim(licenceText());
    if (which == 2) {
        c.utf8 = trim(catalogueText(
            {"ru", "uk", "bg", "el", "ja", "ko", "zh_CN", "zh_TW", "ar", "he", "hi", "th"}));
    }
    TEncodingConverter* decoder = NEWUTF8TOUNICODEENCODINGCONVERTER();
    // ASCII is the worst case, one byte becoming a two-byte unit, so 1,000 bytes need at most
    // 2,000; a three-byte character needs only two. The extra unit also keeps the buffer non-empty
    // for an empty text.
    c.ucs2.resize(2 * c.utf8.size() + 2);
    unsigned written = 0, used = 0;
    decoder->Convert(reinterpret_cast<unsigned char*>(&c.ucs2[0]), &written,
                     static_cast<unsigned>(c.ucs2.size()),
                     reinterpret_cast<const unsigned char*>(c.utf8.data()),
                     static_cast<unsigned>(c.utf8.size()), &used);
    c.ucs2.resize(written);
    ReleaseEncodingConverter(decoder);
    // Returns the map's element and not the local c, which ends with this call.
    return corpora.emplace(which, c).first->second;
}

const char* kCorpusNames[] = {"catalogues", "licences", "non-latin"};

// The label comes from the benchmark's argument, so an Arg above 2 needs a new entry in
// kCorpusNames first.
void setCounters(benchmark::State& state, size_t bytes) {
    setBytes(state, bytes);
    state.SetLabel(kCorpusNames[state.range(0)]);
}

void BM_Utf8ToUcs2_Core(benchmark::State& state) {
    const Corpus& c = getCorpus(static_cast<int>(state.range(0)));
    runConverter(state, NEWUTF8TOUNICODEENCODINGCONVERTER(), c.utf8, c.ucs2.size());
    setCounters(state, c.utf8.size());
}

void BM_Ucs2ToUtf8_Core(benchmark::State& state) {
    const Corpus& c = getCorpus(static_cast<int>(state.range(0)));
    runConverter(state, NEWUNICODETOUTF8ENCODINGCONVERTER(), c.ucs2, c.utf8.size());
    // Counts the UTF-8 size although the input is UCS-2, so the rates of both directions refer to
    // the same number of bytes.
    setCounters(state, c.utf8.size());
}

void BM_Utf8ToUcs2_Iconv(benchmark::State& state) {
    const Corpus& c = getCorpus(static_cast<int>(state.range(0)));
    runIconv(state, "UTF-8", "UCS-2LE", c.utf8, c.ucs2.size());
    setCounters(state, c.utf8.size());
}

void BM_Ucs2ToUtf8_Iconv(benchmark::State& state) {
    const Corpus& c = getCorpus(static_cast<int>(state.range(0)));
    // The input is what the core's decoder wrote in getCorpus, so this relies on its units being
    // little-endian.
    runIconv(state, "UCS-2LE", "UTF-8", c.ucs2, c.utf8.size());
    setCounters(state, c.utf8.size());
}

BENCHMARK(BM_Utf8ToUcs2_Core)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8ToUcs2_Iconv)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ucs2ToUtf8_Core)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ucs2ToUtf8_Iconv)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void printRatios(const RatioReporter& reporter) {
    std::printf("\niconv CPU time / core CPU time (above 1: the core is faster)\n");
    for (const char* direction : {"Utf8ToUcs2", "Ucs2ToUtf8"}) {
        for (int corpus = 0; corpus < 3; ++corpus) {
            std::string suffix = "/" + std::to_string(corpus);
            double ratio = 0;
            if (!reporter.findRatio(std::string("BM_") + direction + "_Core" + suffix,
                                    std::string("BM_") + direction + "_Iconv" + suffix, &ratio))
                continue;
            // Fetched only once a ratio is known, so a corpus that no benchmark used is not built
            // just for this line.
            const std::string& text = getCorpus(corpus).utf8;
            // Counts bytes and not characters: a three-byte character weighs three times as much
            // as an ASCII letter in the percentage.
            size_t ascii =
                std::count_if(text.begin(), text.end(), [](char ch) { return (ch & 0x80) == 0; });
            std::printf("  %s %-10s (%zu bytes of UTF-8, %.0f%% of them ASCII): %.2f\n", direction,
                        kCorpusNames[corpus], text.size(), 100.0 * ascii / text.size(), ratio);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
