// A session id handed over by the Java side as bytes, copied into the store's id buffer: 383
// bytes at most and no NUL inside (a NUL would make it name another, shorter id). Anything else
// is refused before the store is asked.
#ifndef SESSMAP_SESSION_ID_H
#define SESSMAP_SESSION_ID_H

#include <jni.h>

namespace sessmap {

constexpr int kIdBuffer = 384;  // ZUV_MAX_SESSIONID_LEN: an id and its closing NUL

class SessionId {
  public:
    // Reads the id; usable() is false (and the reason reported) for a null, over-long or
    // NUL-holding id.
    SessionId(JNIEnv* env, jbyteArray id);
    bool usable() const { return usable_; }
    const char* text() const { return buffer_; }

  private:
    char buffer_[kIdBuffer] = {};
    bool usable_ = false;
};

}  // namespace sessmap

#endif
