# Project-wide compile settings, the one Python interpreter, and the functions every folder
# registers its targets through: tests (VqTests.cmake), builds beside the main one for ThreadSanitizer, fuzzing and code loaded
# by Debian's own programs (VqSideTrees.cmake), installation (VqInstall.cmake), and the pinned JDK
# with the tests that run a JVM (VqJava.cmake); and the libraries no target may link together
# (VqLinkRules.cmake).

add_compile_options(-Wall -Wextra)
if(VQ_WERROR)
  add_compile_options(-Werror)
endif()

if(VQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Debian's interpreter, pinned by path: another python3 earlier on PATH lacks Debian's modules
# (fontTools, pyasn1) and starts slower. Every generator, test and script runs this one; tests get
# it as the definition and the environment variable VQ_PYTHON.
find_program(VQ_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/VqTests.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VqSideTrees.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VqInstall.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VqJava.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VqLinkRules.cmake)
