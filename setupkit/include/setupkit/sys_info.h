// SysInfo: the machine's operating-system and hardware description as a name/value record,
// the form in which it reaches the configuration directory's host entry.
#ifndef VQ_SYS_INFO_H
#define VQ_SYS_INFO_H

#include "setupkit/nv_pair.h"

class SysInfo : public NVPair {
  public:
    // Fills "osVersion" (system name, release and version, blank-separated) and
    // "hardwarePlatform" (machine class and instruction set); "Unknown" when the first piece of
    // either is not available.
    SysInfo();
};

#endif
