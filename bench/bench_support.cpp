// Corpus loading and timed loops shared by the converter benchmarks.
// Linked into each converter benchmark as a source, since each links a different converter set.
#include "bench_support.h"

#include <dirent.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "nls.h"

namespace vqbench {
namespace {

// Compared with a catalogue's first four bytes as word() copies them, in the host's own byte
// order, so a catalogue written in the other order does not match and yields no translations.
constexpr uint32_t kMoMagic = 0x950412DE;

// Gives 0 when fewer than four bytes remain at `at`, so an empty or cut file fails the magic test
// in moTranslations instead of being read past its end. memcpy allows offsets that are not
// aligned.
uint32_t word(const std::string& file, size_t at) {
    uint32_t w = 0;
    if (at + 4 <= file.size()) std::memcpy(&w, file.data() + at, 4);
    return w;
}

// Appends matches in readdir's order, which is arbitrary; listFiles sorts them once the whole
// recursion is over. A folder that cannot be opened adds nothing and is no error.
void addFiles(const std::string& dir, const char* suffix, std::vector<std::string>* out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    const size_t suffixLength = std::strlen(suffix);
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        // A symbolic link has the type DT_LNK, so a link to a folder is not descended into and
        // cannot make the recursion loop. The name must be longer than the suffix: "a.mo" matches
        // ".mo", a file called just ".mo" does not.
        if (e->d_type == DT_DIR) {
            addFiles(path, suffix, out);
        } else if (name.size() > suffixLength &&
                   name.compare(name.size() - suffixLength, suffixLength, suffix) == 0) {
            out->push_back(path);
        }
    }
    closedir(d);
}

}  // namespace

// A file that cannot be opened reads as an empty string, from which moTranslations gets an empty
// list.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> listFiles(const std::string& dir, const char* suffix) {
    std::vector<std::string> files;
    addFiles(dir, suffix, &files);
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> moTranslations(const std::string& file) {
    std::vector<std::string> translations;
    if (word(file, 0) != kMoMagic) return translations;
    // The header holds the number of messages at byte 8 and the place of the translations' table
    // at byte 16. A table entry is 8 bytes, the length and then the offset: with the table at 100,
    // entry 2 has its length at 116 and its offset at 120.
    const size_t count = word(file, 8), table = word(file, 16);
    for (size_t i = 0; i < count && table + 8 * i + 8 <= file.size(); ++i) {
        size_t length = word(file, table + 8 * i), offset = word(file, table + 8 * i + 4);
        if (offset + length <= file.size()) translations.push_back(file.substr(offset, length));
    }
    return translations;
}

bool iconvAll(const char* from, const char* to, const std::string& in, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    // Room for four bytes a byte and 16 more; iconv fails rather than write past it. The unused
    // tail is cut off below: 10 bytes in give a buffer of 56, and with 36 of them left over `out`
    // keeps 20.
    out->assign(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = &(*out)[0];
    size_t dstLeft = out->size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    out->resize(out->size() - dstLeft);
    // Any count other than -1 is success, including a positive one, which iconv returns for
    // characters it converted irreversibly. After a failure `out` still holds the part converted
    // before it.
    return rc != (size_t)-1;
}

std::string catalogueCorpus(const char* language, const char* encoding, bool asUcs2) {
    std::vector<std::string> lines;
    const std::string dir = std::string("/usr/share/locale/") + language + "/LC_MESSAGES";
    for (const std::string& path : listFiles(dir, ".mo")) {
        const std::vector<std::string> translations = moTranslations(readFile(path));
        // Entry 0 is the header, not text.
        for (size_t i = 1; i < translations.size(); ++i) {
            const std::string line = translations[i] + "\n";
            std::string encoded, ucs2;
            // Tested even when UCS-2 is wanted, so that corpus too holds only messages `encoding`
            // can express.
            if (!iconvAll("UTF-8", encoding, line, &encoded)) continue;
            if (!asUcs2) {
                lines.push_back(encoded);
            } else if (iconvAll("UTF-8", "UCS-2LE", line, &ucs2)) {
                lines.push_back(ucs2);
            }
        }
    }
    std::string text;
    // Whole lines are added, so the text may pass kCorpusSize by less than one line. Lines of
    // 400,000 bytes in all go in twice and then in part. With no lines the result is empty;
    // without that test the loop would not end.
    while (text.size() < kCorpusSize && !lines.empty())
        for (size_t i = 0; i < lines.size() && text.size() < kCorpusSize; ++i) text += lines[i];
    return text;
}

// `bytes` is the size of one pass. It is multiplied by the iterations run, so this belongs after
// the timed loop.
void setBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void runConverter(benchmark::State& state, TEncodingConverter* converter, const std::string& in,
                  size_t expected) {
    // Four bytes a byte holds any of the converters' output.
    std::vector<unsigned char> out(4 * in.size() + 16);
    // The buffer is allocated once, outside the loop, so only the conversion is timed.
    for (auto _ : state) {
        unsigned written = 0, used = 0;
        long status = converter->Convert(out.data(), &written, static_cast<unsigned>(out.size()),
                                         reinterpret_cast<const unsigned char*>(in.data()),
                                         static_cast<unsigned>(in.size()), &used);
        if (status != 1 || (expected != kAnyLength && written != expected))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    ReleaseEncodingConverter(converter);
    setBytes(state, in.size());
}

void runNlsConverter(benchmark::State& state, const char* from, const char* to,
                     const std::string& in) {
    EncodingConverter* c = nullptr;
    // Nothing has been created on this path, so it returns without deleting a converter.
    if (NLS_NewEncodingConverter(from, to, &c) != 1) {
        state.SkipWithError("no converter");
        return;
    }
    std::vector<unsigned char> out(4 * in.size() + 16);
    for (auto _ : state) {
        unsigned written = 0;
        long status = NLS_ConvertStreamBuffer(c, reinterpret_cast<const unsigned char*>(in.data()),
                                              static_cast<unsigned>(in.size()), out.data(),
                                              static_cast<unsigned>(out.size()), &written);
        if (status != 1) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    NLS_DeleteEncodingConverter(c);
    setBytes(state, in.size());
}

void runIconv(benchmark::State& state, const char* from, const char* to, const std::string& in,
              size_t expected) {
    // Opened once, outside the timing, unlike iconvAll, which opens a descriptor for each string.
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) {
        state.SkipWithError("iconv cannot convert this pair");
        return;
    }
    std::vector<char> out(4 * in.size() + 16);
    for (auto _ : state) {
        // Returns the shared descriptor to its initial state, so nothing carries over from the
        // pass before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv moves both pointers and lowers both counts as it goes, so they are set anew for
        // each pass; otherwise the second would find no input left.
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (rc == (size_t)-1 || (expected != kAnyLength && out.size() - dstLeft != expected))
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    setBytes(state, in.size());
}

}  // namespace vqbench
