// The natives' process-wide state.
#include "native_state.h"

namespace tessmer {

NativeState& nativeState() {
    // Never destroyed: natives may still run on JVM threads while the process ends.
    static NativeState* state = new NativeState;
    return *state;
}

std::shared_ptr<XlatManager> currentXlatManager() {
    NativeState& s = nativeState();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.xman;
}

}  // namespace tessmer
