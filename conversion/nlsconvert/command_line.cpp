// Argument scan of nlsconvert: whole-argument options in any letter case, the last non-option as
// the input name.
#include "command_line.h"

#include <strings.h>

namespace {

// An empty value is treated as absent so that `-o ""` falls back to standard output.
const char* valueOrNull(const char* value) {
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

const char** valueSlot(CommandLine& line, const char* arg) {
    if (strcasecmp(arg, "-s") == 0) return &line.source;
    if (strcasecmp(arg, "-t") == 0) return &line.target;
    if (strcasecmp(arg, "-d") == 0) return &line.dataDirectory;
    if (strcasecmp(arg, "-o") == 0) return &line.outputName;
    return nullptr;
}

bool* flagSlot(CommandLine& line, const char* arg) {
    if (strcasecmp(arg, "-r") == 0) return &line.replace;
    if (strcasecmp(arg, "-v") == 0) return &line.verbose;
    if (strcasecmp(arg, "-l") == 0) return &line.list;
    return nullptr;
}

}  // namespace

CommandLine scanCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (const char** slot = valueSlot(line, arg)) {
            if (i + 1 >= argc) break;
            *slot = valueOrNull(argv[++i]);
        } else if (bool* flag = flagSlot(line, arg)) {
            *flag = true;
        } else {
            line.inputName = arg;
        }
    }
    return line;
}
