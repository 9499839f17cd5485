// Inside the JVM control library: the process's JVM as the attach scopes see it, and the seam
// through which the concurrency tests put a JVM of their own in its place (no real JVM runs under
// ThreadSanitizer).
#ifndef VQ_JVM_CONTROL_INTERNAL_H
#define VQ_JVM_CONTROL_INTERNAL_H

#include <jni.h>

#include <atomic>

namespace vqjava {

// Marks the calling thread to be detached from vm when it ends.
void detachWhenThreadEnds(JavaVM* vm);
// The attaches and detaches made by the scopes and the thread-exit hook since the process started.
void countAttach();
void countDetach();
extern std::atomic<long> attaches;
extern std::atomic<long> detaches;
// The JVM current() answers before the real one; set only by the tests' seam.
extern std::atomic<JavaVM*> testVm;

// Test support (jvm_control_seam.cpp, in the tree's test build only): current() answers vm (null:
// back to the real JVM); the counts of attaches and of detaches.
void useJavaVmForTesting(JavaVM* vm);
long attachCount();
long detachCount();

}  // namespace vqjava

#endif
