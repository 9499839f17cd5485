// logUninstallInfo: one more line in a component's extraction log, its path escaped as the log's
// own entries are.
#include "setupkit/uninstall_info.h"

#include "setupkit/extraction_log.h"

#include <cstdio>
#include <string>

extern "C" void logUninstallInfo(const char* serverRoot, const char* directory, const char* name,
                                 const char* line) {
    if (serverRoot == nullptr || directory == nullptr || line == nullptr) return;
    std::string path = std::string(serverRoot) + "/setup/" + directory + "/" +
                       (name != nullptr ? name : directory) + ".log";
    FILE* log = std::fopen(path.c_str(), "a");
    if (log == nullptr) return;
    std::fprintf(log, "%s\n", ExtractionLog::escape(line).c_str());
    std::fclose(log);
}
