// Helpers shared by the BER tests: hex text, running the pyasn1 peer script, and reading an
// element's written bytes.
#ifndef VQ_BER_TEST_UTIL_H
#define VQ_BER_TEST_UTIL_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lber.h"
#include "vqtest/command.h"
#include "vqtest/hex.h"

namespace bertest {

inline std::string toHex(const std::string& bytes) {
    return vqtest::hex(bytes);
}

inline std::string fromHex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The bytes written to the element so far (start to cursor).
inline std::string written(BerElement* ber) {
    berval* bv = nullptr;
    if (ber_flatten(ber, &bv) != 0) return "<flatten failed>";
    std::string out(bv->bv_val, bv->bv_len);
    ber_bvfree(bv);
    return out;
}

// Runs the pyasn1 peer with one command; each output line split into words, keyed by the first.
inline std::map<std::string, std::vector<std::string>> runPeer(const std::string& command) {
    std::map<std::string, std::vector<std::string>> rows;
    int status = -1;
    const std::string text =
        vqtest::capture(VQ_PYTHON " " VQ_TEST_DATA_DIR "/ber_peer.py " + command, &status);
    if (status != 0) return rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string w;
        while (words >> w) fields.push_back(w);
        if (fields.size() >= 2)
            rows[fields[0]] = std::vector<std::string>(fields.begin() + 1, fields.end());
    }
    return rows;
}

// Memory functions for the BER side (element option 32) that note the largest single request
// and the size of every reallocation, for checks of what input makes the library allocate.
struct AllocLog {
    static inline size_t largest = 0;
    static inline std::vector<size_t> reallocs;
    static void* m(size_t n) {
        largest = std::max(largest, n);
        return std::malloc(n);
    }
    static void* c(size_t k, size_t n) {
        largest = std::max(largest, k * n);
        return std::calloc(k, n);
    }
    static void* r(void* p, size_t n) {
        largest = std::max(largest, n);
        reallocs.push_back(n);
        return std::realloc(p, n);
    }
    static void f(void* p) { std::free(p); }
    static lber_memalloc_fns fns() { return {m, c, r, f}; }
};

}  // namespace bertest

#endif  // VQ_BER_TEST_UTIL_H
