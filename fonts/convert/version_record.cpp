// The library's version record.
#include "convert/version_record.h"

namespace tessmer {

const VersionRecord version = {
    "tessmer library", "2.1", "372", "2.1.372", "Apr 03, 2003", "16:21:02 PST", "Vandrel",
};

}  // namespace tessmer
