// dir_exec: runs the customisation scripts of a directory, every owner-executable entry that is
// not a directory, in byte order of their names, and stops at the first that fails. Each script
// is executed directly as "./name" inside the directory, so no part of a name or of the
// directory is ever read by a shell as a command; a script without "#!" is handed to /bin/sh as
// a file, as a shell would run it.
#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "commands.h"
#include "file_info.h"
#include "messages.h"

extern char** environ;

namespace {

[[noreturn]] void failScript() {
    error_exit(tr(msg::kScriptFailure));
}

// Starts `argv` with `dir` as its working directory; the child's pid, or -1 with the error.
pid_t spawnIn(const std::string& dir, char* const argv[], int& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// True when the script ran and exited with status 0.
bool runScript(const std::string& dir, const std::string& name) {
    std::string program = "./" + name;
    char* direct[] = {&program[0], nullptr};
    int error = 0;
    pid_t pid = spawnIn(dir, direct, error);
    if (pid < 0 && error == ENOEXEC) {
        char shell[] = "/bin/sh";
        char* viaShell[] = {shell, &program[0], nullptr};
        pid = spawnIn(dir, viaShell, error);
    }
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int dir_exec(const Args& args) {
    const std::string dir = args[0];
    std::optional<std::vector<std::string>> entries = listDirectory(dir);
    if (!entries) return kExitOk;
    std::vector<std::string> scripts;
    for (const std::string& entry : *entries) {
        struct stat st;
        if (!lookUp(childName(dir, entry), st)) failScript();
        if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IXUSR) != 0) scripts.push_back(entry);
    }
    // std::string compares as unsigned bytes, the order of LC_ALL=C sort.
    std::sort(scripts.begin(), scripts.end());
    fflush(stdout);
    for (const std::string& script : scripts) {
        if (!runScript(dir, script)) failScript();
    }
    return kExitOk;
}
