// Shared by the converter benchmarks: real text from the gettext catalogues, one-shot glibc
// iconv(3), timed loops for our converters and for iconv, and the reporter of ratio_reporter.h.
// Not for the BER or extraction benchmarks, which measure no converter.
#ifndef VQ_BENCH_BENCH_SUPPORT_H
#define VQ_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "t_encoding_converter.h"

namespace vqbench {

// Each corpus is cut at about this many bytes.
constexpr size_t kCorpusSize = 1 << 20;
// For a timed loop that does not check the length of what it wrote.
constexpr size_t kAnyLength = static_cast<size_t>(-1);

std::string readFile(const std::string& path);

// The files below `dir` (recursively) whose names end in `suffix`, sorted so every run reads the
// same text.
std::vector<std::string> listFiles(const std::string& dir, const char* suffix);

// The translations of a gettext catalogue's bytes, in file order; entry 0 is the catalogue's
// header. Empty for anything that is not a catalogue; entries that point outside it are left out.
std::vector<std::string> moTranslations(const std::string& file);

// Converts all of `in` with glibc iconv(3); false when iconv refuses it or any of it.
bool iconvAll(const char* from, const char* to, const std::string& in, std::string* out);

// Translated messages of one language's catalogues (one a line) that `encoding` can hold, in that
// encoding, or in UCS-2LE when `asUcs2`, repeated until kCorpusSize bytes are reached.
std::string catalogueCorpus(const char* language, const char* encoding, bool asUcs2 = false);

void setBytes(benchmark::State& state, size_t bytes);

// Times `converter` (released afterwards) on `in`, each call expected to succeed and, unless
// kAnyLength, to write `expected` bytes.
void runConverter(benchmark::State& state, TEncodingConverter* converter, const std::string& in,
                  size_t expected = kAnyLength);

// Times the converter the function interface gives for `from` -> `to` (two stages through UCS-2
// where neither side is UCS-2, as callers get it).
void runNlsConverter(benchmark::State& state, const char* from, const char* to,
                     const std::string& in);

// Times glibc iconv(3) on `in`, the same checks as runConverter.
void runIconv(benchmark::State& state, const char* from, const char* to, const std::string& in,
              size_t expected = kAnyLength);

}  // namespace vqbench

#endif
