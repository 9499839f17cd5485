// The command table of murvane: each word with the number of arguments it takes.
#include <string.h>

#include "commands.h"
#include "messages.h"

namespace {

constexpr int kAny = -1;

struct Command {
    const char* word;
    int minArgs;
    int maxArgs;  // kAny: no upper bound
    int (*run)(const Args&);
};

// The counts are of the words after the command, and dispatch enforces them before a handler runs.
// A handler may therefore read args[0] unchecked only where minArgs is at least 1; lowering a
// minimum here means changing that handler too.
constexpr Command kCommands[] = {
    {"ver", 0, kAny, ver},
    {"check_name", 1, 2, check_name},
    {"contents_to_filter", 0, 1, contents_to_filter},
    {"dir_exec", 1, 1, dir_exec},
    {"dir_state_check", 1, 2, dir_state_check},
    {"dir_state_save", 1, 3, dir_state_save},
    {"do_file_list", 0, 1, do_file_list},
    {"do_x_list", 0, 1, do_x_list},
    {"filter_dir", 1, 2, filter_dir},
    {"filter_names", 1, 2, filter_names},
    {"full_dir_compare", 2, 3, full_dir_compare},
    {"integrity_check", 1, 2, integrity_check},
    {"mountpoints_to_filter", 1, 2, mountpoints_to_filter},
    {"dir_compare", 2, 3, dir_compare},
    {"sort_list", 1, 2, sort_list},
};

}  // namespace

int dispatch(int argc, char** argv) {
    if (argc < 2) usageExit();
    for (const Command& command : kCommands) {
        if (strcmp(argv[1], command.word) != 0) continue;
        int count = argc - 2;
        // For "check_name a b c" argc is 5 and count is 3, above the maximum of 2, so the usage
        // exit is taken.
        if (count < command.minArgs || (command.maxArgs != kAny && count > command.maxArgs)) {
            usageExit();
        }
        // The vector holds the argv pointers themselves; no text is copied.
        Args args(argv + 2, argv + argc);
        int status = command.run(args);
        // Reached only when the command returns: one that ends the run inside, as integrity_check
        // does through exit, skips this call.
        finishOutput();
        return status;
    }
    unknownCommandExit(argv[1]);
}
