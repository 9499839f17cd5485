// The arguments of nlsconvert after scanning: encodings, files and flags. Only the scan lives
// here; what the program does with them is in nlsconvert_main.cpp.
#ifndef VQ_NLSCONVERT_COMMAND_LINE_H
#define VQ_NLSCONVERT_COMMAND_LINE_H

struct CommandLine {
    const char* source = nullptr;         // -s; null when absent or empty
    const char* target = nullptr;         // -t
    const char* dataDirectory = nullptr;  // -d
    const char* outputName = nullptr;     // -o; null means standard output
    const char* inputName = nullptr;      // the last non-option; null means standard input
    bool replace = false;                 // -r
    bool verbose = false;                 // -v
    bool list = false;                    // -l
};

// Scans argv[1..argc-1]. Options are whole arguments in any letter case; a value-taking option
// in last place ends the scan without a value; an empty value counts as not given.
CommandLine scanCommandLine(int argc, char** argv);

#endif
