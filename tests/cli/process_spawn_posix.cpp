// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process_spawn.h"

extern char** environ;

namespace tavelin::cli::test {

SpawnResult SpawnAndWait(const std::vector<std::string>& args, const std::filesystem::path& outPath,
                         const std::filesystem::path& errPath, const SpawnOptions& options) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    if (options.closedStdout && ::pipe(pipeEnds) == 0) {
        ::close(pipeEnds[0]);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    // The child starts with the signals blocked (the mask is inherited from this thread), so
    // sending them cannot end it before it decides what to do with them.
    sigset_t pending;
    sigemptyset(&pending);
    for (const int signal : options.pendingSignals) sigaddset(&pending, signal);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &pending, &previousMask);

    std::vector<std::string> argv = args;
    std::vector<char*> cargs;
    cargs.reserve(argv.size() + 1);
    for (std::string& arg : argv) cargs.push_back(arg.data());
    cargs.push_back(nullptr);

    SpawnResult result;
    pid_t pid = 0;
    int status = 0;
    // Limit and signal action are inherited by the child; this process writes nothing while
    // they are in force.
    rlimit previousLimit{};
    struct sigaction previousXfsz {};
    if (options.fileSizeLimit) {
        ::getrlimit(RLIMIT_FSIZE, &previousLimit);
        rlimit limit = previousLimit;
        limit.rlim_cur = static_cast<rlim_t>(*options.fileSizeLimit);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        ::sigaction(SIGXFSZ, &byDefault, &previousXfsz);
    }
    const bool started = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ) == 0;
    if (options.fileSizeLimit) {
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
        ::sigaction(SIGXFSZ, &previousXfsz, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    if (started) {
        for (const int signal : options.pendingSignals) ::kill(pid, signal);
    }
    if (started && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.killedBySignal = WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

}  // namespace tavelin::cli::test
