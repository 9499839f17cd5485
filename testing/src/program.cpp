// Programs run without a shell, their three standard streams through private temporary files.
#include "vqtest/program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace vqtest {

ProgramResult runProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
    ProgramResult result;
    TempDir streams("vqprogram");
    if (streams.path().empty() || argv.empty() || !writeFile(streams / "in", options.input))
        return result;
    const std::string in = streams / "in", out = streams / "out", err = streams / "err";
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fdIn = open(in.c_str(), O_RDONLY);
        int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(127);
        if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) _exit(127);
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        // The program gets its three streams and no more: a program run with few descriptors
        // would lose the others to these.
        for (int fd : {fdIn, fdOut, fdErr})
            if (fd > 2) close(fd);
        for (const auto& [name, value] : options.environment) {
            if (value != nullptr) {
                setenv(name.c_str(), value, 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

}  // namespace vqtest
