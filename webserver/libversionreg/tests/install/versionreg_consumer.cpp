// A C++ program built against the installed version registry through pkg-config only: a
// component registers its description and the process's list shows it with its version and build
// time. Exits 0 when the list is what it should be.
#include <stdlib.h>
#include <unistd.h>
#include <version_registry.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

static int fail(const char* what) {
    std::fprintf(stderr, "versionreg_consumer: %s\n", what);
    return 1;
}

int main() {
    PRVersionDescription description = {};
    description.version = PR_VERSION_DESCRIPTION_VERSION;
    description.buildTime = PRTime(86400) * PR_USEC_PER_SEC;
    description.vMajor = 4;
    description.vMinor = 2;
    description.vPatch = 7;
    description.filename = "libconsumer.so";
    ComponentVersionInfo info(&description);

    char path[] = "/tmp/versionreg_consumer.XXXXXX";
    int file = mkstemp(path);
    if (file < 0) return fail("mkstemp");
    std::fflush(stdout);
    int saved = dup(1);
    dup2(file, 1);
    VersionRegistry::getVersionRegistry()->dumpToStdOut();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(file);
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    unlink(path);
    const std::string expected =
        "component registry for this process (1 entries):\n"
        "libconsumer.so:  V4.2.7 built Fri Jan 02 00:00:00 1970 GMT\n";
    if (text.str() != expected) return fail(("the list: " + text.str()).c_str());
    return 0;
}
