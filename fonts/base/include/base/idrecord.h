// IDRecord: an identifier and its name, as the translation-table writer collects them in a list.
#ifndef TESSMER_BASE_IDRECORD_H
#define TESSMER_BASE_IDRECORD_H

#include <cstdint>

#include "base/lstring.h"

namespace tessmer {

struct IDRecord {
    uint32_t id = 0;
    lstring name;
};

}  // namespace tessmer

#endif
