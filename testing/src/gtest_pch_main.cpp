// Carries the precompiled GoogleTest header that every test reuses (see testing/CMakeLists.txt);
// built like a test, so the header is compiled with exactly the flags the tests use.
#include <gtest/gtest.h>
