// The encoding of a search filter of LEVELS nested "(&" around "(cn=x)", for
// bench/growth_vs_peers.py, which encodes the same filter with a fixed encoder beside it and
// compares the bytes.
//   bench_filter_nesting LEVELS RUNS [OUT]
// Prints the median and the best seconds of the runs and the length of the encoding; OUT
// receives its bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ldap_int.h"
#include "wall_time.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_filter_nesting LEVELS RUNS [OUT]\n");
        return 2;
    }
    const auto levels = static_cast<size_t>(std::atol(argv[1]));
    const int runs = std::atoi(argv[2]);
    std::string filter;
    for (size_t i = 0; i < levels; ++i) filter += "(&";
    filter += "(cn=x)";
    filter.append(levels, ')');
    std::vector<double> times;
    berval* encoded = nullptr;
    for (int run = 0; run < runs; ++run) {
        BerElement* ber = ber_alloc_t(LBER_USE_DER);
        int rc = LDAP_SUCCESS;
        times.push_back(vqbench::seconds([&] { rc = vqldapi_put_filter(ber, filter.c_str()); }));
        if (rc != LDAP_SUCCESS) {
            std::fprintf(stderr, "the filter is refused: %d\n", rc);
            return 1;
        }
        if (encoded == nullptr) ber_flatten(ber, &encoded);
        ber_free(ber, 1);
    }
    if (encoded == nullptr) return 1;
    if (argc == 4) {
        FILE* out = std::fopen(argv[3], "wb");
        if (out == nullptr ||
            std::fwrite(encoded->bv_val, 1, encoded->bv_len, out) != encoded->bv_len) {
            std::perror(argv[3]);
            return 1;
        }
        std::fclose(out);
    }
    std::printf("%.6f %.6f %lu\n", vqbench::median(times), vqbench::best(times),
                static_cast<unsigned long>(encoded->bv_len));
    ber_bvfree(encoded);
    return 0;
}
