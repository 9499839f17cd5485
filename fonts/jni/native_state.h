// The state the natives keep for the whole process: the translation-table manager, the CMap
// listing with the list it was made from, and the last file recognised as a CMap. One mutex
// guards them, held only while a value is read or replaced; readers take their own reference.
#ifndef TESSMER_JNI_NATIVE_STATE_H
#define TESSMER_JNI_NATIVE_STATE_H

#include <memory>
#include <mutex>
#include <string>

#include "convert/cmap_path.h"
#include "convert/xlat.h"

namespace tessmer {

struct NativeState {
    std::mutex lock;
    // A manager is replaced, never changed, so a conversion keeps using the one it took.
    std::shared_ptr<XlatManager> xman;
    std::shared_ptr<SystemCMapPath> scmap;
    std::string path;
    std::string filecache;
    std::string cmapcache;
};

NativeState& nativeState();

// The current translation-table manager, or null before the first setpath.
std::shared_ptr<XlatManager> currentXlatManager();

}  // namespace tessmer

#endif
