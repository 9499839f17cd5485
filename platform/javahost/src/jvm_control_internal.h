// Inside the JVM control library: the process's JVM as the attach scopes see it, and the seam
// through which the concurrency tests put a JVM of their own in its place (no real JVM runs under
// ThreadSanitizer).
#ifndef VQ_JVM_CONTROL_INTERNAL_H
#define VQ_JVM_CONTROL_INTERNAL_H

#include <jni.h>

namespace vqjava {

// Marks the calling thread to be detached from vm when it ends.
void detachWhenThreadEnds(JavaVM* vm);
// Test support: current() answers vm (null: back to the real JVM); counts of attaches and of
// detaches made by the scopes and the thread-exit hook since the process started.
void useJavaVmForTesting(JavaVM* vm);
long attachCount();
long detachCount();
void countAttach();
void countDetach();

}  // namespace vqjava

#endif
