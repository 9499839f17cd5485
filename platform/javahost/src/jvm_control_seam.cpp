// The tests' seam of the JVM control: a JVM of the tests' own in the real one's place, and the
// attach counts.
#include "jvm_control_internal.h"

namespace vqjava {

void useJavaVmForTesting(JavaVM* vm) {
    testVm.store(vm);
}

long attachCount() {
    return attaches.load();
}

long detachCount() {
    return detaches.load();
}

}  // namespace vqjava
