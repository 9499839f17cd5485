// SysInfo: fills the operating-system and hardware description from the vq_sysinfo layer.
// Linux reports no platform name, so "hardwarePlatform" is machine class and instruction set.
#include "setupkit/sys_info.h"

#include <string>

#include "vq_sysinfo.h"

namespace {

// Each piece is read into at most 512 bytes, as the record's readers expect.
bool query(vq_si_item item, std::string* out) {
    char buf[512];
    if (vq_sysinfo(item, buf, sizeof buf) < 0) return false;
    *out = buf;
    return true;
}

// The first item, then each further one after a blank when the system has it.
std::string describe(const vq_si_item* items, int count) {
    std::string text;
    if (!query(items[0], &text)) return "Unknown";
    for (int i = 1; i < count; ++i) {
        std::string piece;
        if (query(items[i], &piece)) text += " " + piece;
    }
    return text;
}

}  // namespace

SysInfo::SysInfo() {
    static const vq_si_item kOs[] = {VQ_SI_SYSNAME, VQ_SI_RELEASE, VQ_SI_VERSION};
    static const vq_si_item kHardware[] = {VQ_SI_MACHINE, VQ_SI_ARCHITECTURE, VQ_SI_PLATFORM};
    set("osVersion", describe(kOs, 3).c_str());
    set("hardwarePlatform", describe(kHardware, 3).c_str());
}
