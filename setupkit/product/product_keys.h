// The keys of a product's description that the product code reads and writes, each named once,
// and how a yes/no key reads.
#ifndef VQ_SETUPKIT_PRODUCT_KEYS_H
#define VQ_SETUPKIT_PRODUCT_KEYS_H

#include <strings.h>

namespace vq::keys {

constexpr const char kNickName[] = "NickName";
constexpr const char kVersion[] = "Version";
constexpr const char kCompatible[] = "Compatible";
constexpr const char kBuildNumber[] = "BuildNumber";
constexpr const char kRevision[] = "Revision";
constexpr const char kSecurity[] = "Security";
constexpr const char kComponents[] = "Components";
constexpr const char kDependencies[] = "Dependencies";
constexpr const char kSetupDir[] = "SetupDir";
constexpr const char kInfFile[] = "InfFile";
constexpr const char kLogFile[] = "LogFile";
constexpr const char kArchive[] = "Archive";
constexpr const char kVisible[] = "Visible";
constexpr const char kMandatory[] = "Mandatory";
constexpr const char kChecked[] = "Checked";
constexpr const char kPostUnInstall[] = "PostUnInstall";

// A yes/no value is yes when it reads "True" in any letter case.
inline bool isTrue(const char* value) {
    return value != nullptr && strcasecmp(value, "True") == 0;
}

}  // namespace vq::keys

#endif
