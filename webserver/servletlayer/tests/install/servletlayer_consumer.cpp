// A C++ program built against the installed JNI layer of the servlet engine through pkg-config
// only: the record of a registered servlet keeps copies of its texts, and an entity of -1 is kept
// as none. Exits 0 when every step gives what it should.
#include <vq_servlet_server.h>

#include <cstdio>
#include <cstring>

static int fail(const char* what) {
    std::fprintf(stderr, "servletlayer_consumer: %s\n", what);
    return 1;
}

int main() {
    char path[] = "/app/x";
    VqServlet servlet(path, "/base", reinterpret_cast<void*>(-1));
    path[1] = 'z';
    if (std::strcmp(servlet.getPath(), "/app/x") != 0) return fail("getPath");
    if (std::strcmp(servlet.getBaseDir(), "/base") != 0) return fail("getBaseDir");
    if (servlet.getEntityObject() != nullptr) return fail("getEntityObject");
    return 0;
}
