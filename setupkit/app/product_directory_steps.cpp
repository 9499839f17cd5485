// The directory steps after a product's PostInstall: its schema files and then its LDIF files go
// to the configuration directory named by the answers, with the administrator given there.
#include <cstdlib>
#include <string>

#include <vector>

#include "setupkit/product.h"
#include "setupkit/setup_directory.h"
#include "setupkit/setup_functions.h"

namespace {

// The file names of a list value, split at commas and blanks as the store splits lists. The
// split is made on a copy: turning the product's own value into a list would change what later
// reads and writes of the description see.
std::vector<std::string> files(const Product& product, const char* key) {
    std::vector<std::string> names;
    NVPair value;
    if (product.info->listExists(key)) {
        char** items = product.info->getListItems(key);
        for (char** item = items; item != nullptr && *item != nullptr; ++item)
            names.push_back(*item);
        NVPair::freeListItems(items);
        return names;
    }
    const char* text = product.get(key);
    if (text == nullptr) return names;
    value.set(key, text);
    char** items = value.getListItems(key);
    for (char** item = items; item != nullptr && *item != nullptr; ++item) names.push_back(*item);
    NVPair::freeListItems(items);
    return names;
}

const char* answer(const NVPair* answers, const char* key) {
    return answers != nullptr ? answers->get(key) : nullptr;
}

std::string sourceFile(const Product& product, const VqString& source, const std::string& name) {
    const char* sourcePath = product.get("SourcePath");
    return std::string(source.data() != nullptr ? source.data() : "") + "/" +
           (sourcePath != nullptr ? sourcePath : "") + "/" + name;
}

}  // namespace

int Product::insertSchemaFiles(const VqString& source, const NVPair* answers) const {
    int result = 0;
    // Every file is tried; the last one's result stands.
    for (const std::string& name : files(*this, "UpdateSchema")) {
        result = setupInsertPluginSchemaEntries(
            answer(answers, "ConfigDirectoryLdapURL"), answer(answers, "ConfigDirectoryAdminID"),
            answer(answers, "ConfigDirectoryAdminPwd"), sourceFile(*this, source, name).c_str());
    }
    return result;
}

int Product::insertLdifFiles(const VqString& source, const NVPair* answers) const {
    std::vector<std::string> names = files(*this, "UpdateLdif");
    if (names.empty()) return 0;
    const char* domain = answer(answers, "AdminDomain");
    char* domainDN = domain != nullptr ? setupFormAdminDomainDN(domain) : nullptr;
    int result = 0;
    for (const std::string& name : names) {
        result = insertPluginLdifEntries(answer(answers, "ConfigDirectoryLdapURL"), domainDN,
                                         answer(answers, "ConfigDirectoryAdminID"),
                                         answer(answers, "ConfigDirectoryAdminPwd"),
                                         sourceFile(*this, source, name).c_str());
        if (result != 0) break;
    }
    std::free(domainDN);
    return result;
}
