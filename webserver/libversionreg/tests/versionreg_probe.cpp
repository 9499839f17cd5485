// Registers version descriptions as a component of a process would and prints the registry, for
// the registry's tests to compare the output with.
//   versionreg_probe basic | capacity | threads
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "version_registry.h"

namespace {

// Kept in static storage: the registry prints them once more when it goes away at exit.
PRVersionDescription descriptions[1100];
ComponentVersionInfo* infos[1100];
char names[1100][32];

void registerOne(int i, PRInt32 version, const char* name, PRInt64 buildTime, int major, int minor,
                 int patch) {
    PRVersionDescription& d = descriptions[i];
    d.version = version;
    d.buildTime = buildTime;
    d.vMajor = PRUint8(major);
    d.vMinor = PRUint8(minor);
    d.vPatch = PRUint8(patch);
    if (name != nullptr) {
        std::snprintf(names[i], sizeof names[i], "%s", name);
        d.filename = names[i];
    }
    infos[i] = new ComponentVersionInfo(&d);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "basic") {
        registerOne(0, 1, "libone.so", 0, 1, 2, 3);
        registerOne(1, 2, "libtwo.so", 86400000000, 7, 0, 0);
        registerOne(2, 1, nullptr, 1700000000123456, 4, 5, 255);
        VersionRegistry::getVersionRegistry()->registerMe(nullptr);
    } else if (mode == "capacity") {
        for (int i = 0; i < 1025; ++i)
            registerOne(i, 1, ("c" + std::to_string(i)).c_str(), 0, 1, 0, 0);
    } else if (mode == "threads") {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 128; ++i) {
                    int slot = t * 128 + i;
                    registerOne(slot, 1, ("t" + std::to_string(slot)).c_str(), 0, 1, 0, 0);
                }
            });
        for (auto& t : threads) t.join();
    } else {
        std::fprintf(stderr, "usage: versionreg_probe basic|capacity|threads\n");
        return 2;
    }
    VersionRegistry::getVersionRegistry()->dumpToStdOut();
    return 0;
}
