// A C++ program built against the installed Java helpers and JVM control through pkg-config only:
// no JVM exists in it, so the JVM control answers none and an attach scope has no environment; a
// cache folder's version marker empties the folder when the version changes. Exits 0 when every
// step gives what it should.
#include <jvm_control.h>
#include <stdlib.h>
#include <unistd.h>
#include <vq_java_util.h>

#include <cstdio>
#include <fstream>
#include <string>

static int fail(const char* what) {
    std::fprintf(stderr, "javahost_consumer: %s\n", what);
    return 1;
}

int main() {
    if (JVMControl::current() != nullptr) return fail("JVMControl::current");
    {
        JvmCall call(1, 0);
        if (call.env() != nullptr) return fail("JvmCall without a JVM");
    }
    if (VqJavaUtil::init() != 0) return fail("VqJavaUtil::init");

    char folder[] = "/tmp/javahost_consumer.XXXXXX";
    if (mkdtemp(folder) == nullptr) return fail("mkdtemp");
    const std::string cache = std::string(folder) + "/cache";
    const std::string stale = cache + "/stale";
    int status = 0;
    if (VqJavaUtil::fixCacheVersion(cache.c_str(), 3) != 1) status = fail("fixCacheVersion 3");
    std::ofstream(stale) << "old";
    if (status == 0 && VqJavaUtil::fixCacheVersion(cache.c_str(), 3) != 1)
        status = fail("fixCacheVersion 3 again");
    if (status == 0 && access(stale.c_str(), F_OK) != 0) status = fail("same version emptied");
    if (status == 0 && VqJavaUtil::fixCacheVersion(cache.c_str(), 4) != 1)
        status = fail("fixCacheVersion 4");
    if (status == 0 && access(stale.c_str(), F_OK) == 0) status = fail("new version kept a file");
    const std::string remove = "rm -rf '" + std::string(folder) + "'";
    if (std::system(remove.c_str()) != 0) status = fail("rm");
    return status;
}
