// The parameter-block helpers the servlet session's files share: a value by name that a missing
// name or block answers with null, and the removal of every pair of one name.
#ifndef VQ_SERVLET_SESSION_BLOCKS_H
#define VQ_SERVLET_SESSION_BLOCKS_H

#include "vqapi.h"

namespace servletplugin {

inline const char* findValue(const char* name, const VqPblock* pb) {
    return name == nullptr || pb == nullptr ? nullptr : INTpblock_findval(name, pb);
}

inline void removeAll(const char* name, VqPblock* pb) {
    while (VqParam* p = INTpblock_fr(name, pb, 1)) INTparam_free(p);
}

}  // namespace servletplugin

#endif
