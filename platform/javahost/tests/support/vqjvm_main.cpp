// main() of the test programs that create a JVM. The JVM is never destroyed, and its threads run
// until the process ends: static destructors (the JVM's own among them) must not run under them,
// so the program ends with _exit, after the leak check LeakSanitizer would otherwise make at exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();  // ends the process with a report when our code leaked
#endif
    _exit(result);
}
