// Session ids from Java byte arrays, checked before any copy.
#include "session_id.h"

#include <cstring>

#include "vq_java_util.h"

namespace sessmap {

SessionId::SessionId(JNIEnv* env, jbyteArray id) {
    if (id == nullptr) return;
    jsize idlen = env->GetArrayLength(id);
    // A length equal to the buffer is refused too, since the closing NUL needs a byte: 383 fits,
    // 384 does not.
    if (idlen >= kIdBuffer) {
        VqJavaUtil::logAssert("idlen < ZUV_MAX_SESSIONID_LEN", "MMapSession");
        return;
    }
    env->GetByteArrayRegion(id, 0, idlen, reinterpret_cast<jbyte*>(buffer_));
    buffer_[idlen] = '\0';
    // The search ends before the closing NUL just written, so an empty id passes.
    if (std::memchr(buffer_, '\0', size_t(idlen)) != nullptr) {
        VqJavaUtil::logAssert("the session id holds no NUL byte", "MMapSession");
        return;
    }
    usable_ = true;
}

}  // namespace sessmap
