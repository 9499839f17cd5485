// Test driver: runs UzpAltMain on its own command line, as the unzip command would run, and prints
// each hook call on standard output ("begin", "end", "total" lines) for the tests to compare.
// UZP_SKIP=1 makes fileBegin answer 1 (skip) for every member.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "uzp_alt_main.h"

namespace {

bool gSkip = false;

int fileBegin(const char* path, void*, unsigned long crc, long size) {
    std::printf("begin %s %lu %ld\n", path, crc, size);
    return gSkip ? 1 : 0;
}

void fileEnd(const char* path, void*, unsigned long crc, int renamed) {
    std::printf("end %s %lu %d\n", path, crc, renamed);
}

void listingTotal(unsigned long total, void*) {
    std::printf("total %lu\n", total);
}

}  // namespace

int main(int argc, char** argv) {
    const char* skip = std::getenv("UZP_SKIP");
    gSkip = skip != nullptr && std::strcmp(skip, "1") == 0;
    UzpHooks hooks{};
    hooks.length = sizeof hooks;
    hooks.fileBegin = fileBegin;
    hooks.fileEnd = fileEnd;
    hooks.listingTotal = listingTotal;
    int status = UzpAltMain(argc, argv, &hooks);
    std::fflush(stdout);
    return status;
}
