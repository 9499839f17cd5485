// The fifteen commands of murvane. Each takes the arguments after the command word, already
// counted by the dispatcher, and returns the exit status; errors end the run inside.
#ifndef MURVANE_COMMANDS_H
#define MURVANE_COMMANDS_H

#include <vector>

using Args = std::vector<const char*>;

// Filter lists (filter_commands.cpp).
int sort_list(const Args& args);
int check_name(const Args& args);
int filter_names(const Args& args);
int integrity_check(const Args& args);
// Package contents and plain name lists (list_commands.cpp).
int contents_to_filter(const Args& args);
int do_file_list(const Args& args);
int do_x_list(const Args& args);
// Trees and mounts.
int filter_dir(const Args& args);
int mountpoints_to_filter(const Args& args);
// State lists, comparisons and scripts.
int dir_state_save(const Args& args);
int dir_state_check(const Args& args);
int dir_compare(const Args& args);
int full_dir_compare(const Args& args);
int dir_exec(const Args& args);
int ver(const Args& args);

// Runs the command named by argv[1]; the usage errors end the run with status 1.
int dispatch(int argc, char** argv);

#endif
