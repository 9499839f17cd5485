// The keys of the answers both setup programs keep for the configuration directory and the server
// root, as the answer files, the pages and the product programs name them.
#ifndef VQ_SETUPKIT_ANSWER_KEYS_H
#define VQ_SETUPKIT_ANSWER_KEYS_H

namespace vq::answers {

constexpr char kServerRoot[] = "ServerRoot";
constexpr char kMachine[] = "FullMachineName";
constexpr char kLdapUrl[] = "ConfigDirectoryLdapURL";
constexpr char kAdminId[] = "ConfigDirectoryAdminID";
constexpr char kAdminPwd[] = "ConfigDirectoryAdminPwd";
constexpr char kAdminDomain[] = "AdminDomain";
constexpr char kUserLdapUrl[] = "UserDirectoryLdapURL";
constexpr char kUserAdminId[] = "UserDirectoryAdminID";
constexpr char kUserAdminPwd[] = "UserDirectoryAdminPwd";

}  // namespace vq::answers

#endif
