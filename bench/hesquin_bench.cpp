// The UTF-8 to Big5-HKSCS module through the platform's module loader beside glibc's iconv(3)
// UTF-8 -> BIG5-HKSCS, on one file in one call each, best of several runs. Run by
// bench/hesquin_vs_iconv.py, which makes the text and also times the iconv command.
//   bench_hesquin FILE [RUNS]   (VQ_ICV_MODULE_DIR names the directory holding the module)
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "icv_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds of one whole-file conversion, or a negative value when it fails.
template <typename Convert>
double time(const std::string& in, std::string* out, Convert convert) {
    out->assign(in.size() + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t inleft = in.size();
    char* op = &(*out)[0];
    size_t outleft = out->size();
    const auto start = Clock::now();
    const size_t r = convert(&ip, &inleft, &op, &outleft);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out->resize(out->size() - outleft);
    return r == static_cast<size_t>(-1) || inleft != 0 ? -1 : seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::ifstream f(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    icv_t ours = icv_open("BIG5-HKSCS", "UTF-8");
    iconv_t glibc = iconv_open("BIG5-HKSCS", "UTF-8");
    if (text.empty() || ours == reinterpret_cast<icv_t>(-1) ||
        glibc == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "no text, or a converter cannot be opened (module directory %s)\n",
                     icv_module_directory());
        return 2;
    }
    double bestOurs = 1e9, bestGlibc = 1e9;
    std::string outOurs, outGlibc;
    for (int i = 0; i < runs; ++i) {
        const double o = time(text, &outOurs, [&](char** ip, size_t* il, char** op, size_t* ol) {
            const char* cip = *ip;
            const size_t r = icv_conv(ours, &cip, il, op, ol);
            *ip = const_cast<char*>(cip);
            return r;
        });
        const double g = time(text, &outGlibc, [&](char** ip, size_t* il, char** op, size_t* ol) {
            const size_t r = iconv(glibc, ip, il, op, ol);
            iconv(glibc, nullptr, nullptr, nullptr, nullptr);
            return r;
        });
        if (o < 0 || g < 0) {
            std::fprintf(stderr, "a conversion failed\n");
            return 1;
        }
        bestOurs = o < bestOurs ? o : bestOurs;
        bestGlibc = g < bestGlibc ? g : bestGlibc;
    }
    if (outOurs != outGlibc) {
        std::fprintf(stderr, "the outputs differ\n");
        return 1;
    }
    std::printf("%-34s %9.3fs %9.3fs %8.2f\n", "_icv_iconv vs iconv(3)", bestOurs, bestGlibc,
                bestOurs / bestGlibc);
    icv_close(ours);
    iconv_close(glibc);
    return 0;
}
