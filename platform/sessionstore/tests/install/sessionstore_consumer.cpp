// A C++ program built against the installed session store through pkg-config only: a store in a
// new folder, a session made, found by its id, locked and deleted. Exits 0 when every step gives
// what it should.
#include <mem_map_session_manager.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

static int fail(const char* what) {
    std::fprintf(stderr, "sessionstore_consumer: %s\n", what);
    return 1;
}

static int useStore(const char* folder) {
    MemMapSessionManager store("consumer", 256, 4, 1, 60, folder, 0);
    if (store.isSessionManagerConfigured() != 1) return fail("isSessionManagerConfigured");
    if (store.path() != std::string(folder) + "/consumer.sessions") return fail("path");
    unsigned location = 0;
    long lastAccessed = 0;
    long created = 0;
    if (store.createSession("abc", 0, location, lastAccessed, created) != 1)
        return fail("createSession");
    unsigned found = 99;
    if (store.getSession("abc", found) != 1 || found != location) return fail("getSession");
    if (store.isSessionValid("abc") != 1 || store.isSessionValid("xyz") != 0)
        return fail("isSessionValid");
    if (store.lockSession("abc", location) != 1 || store.unlockSession("abc", location) != 1)
        return fail("lockSession");
    if (store.deleteSessionAtLocation(location) != 1 || store.isSessionValid("abc") != 0)
        return fail("deleteSessionAtLocation");
    return 0;
}

int main() {
    char folder[] = "/tmp/sessionstore_consumer.XXXXXX";
    if (mkdtemp(folder) == nullptr) return fail("mkdtemp");
    int status = useStore(folder);
    const std::string remove = "rm -rf '" + std::string(folder) + "'";
    if (std::system(remove.c_str()) != 0) status = fail("rm");
    return status;
}
