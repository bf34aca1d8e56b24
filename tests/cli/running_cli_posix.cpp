// SPDX-License-Identifier: Apache-2.0
#include "running_cli_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavelin::cli::test {
namespace {

constexpr int kQuietLimitMs = 120'000;  // only bounds a hung program; a good run talks sooner

// The reading end, close-on-exec; the writing end becomes `target` in the child.
int PipeInto(posix_spawn_file_actions_t& actions, int target, int& writeEnd) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, ends[1], target);
    writeEnd = ends[1];
    return ends[0];
}

}  // namespace

RunningCli::RunningCli(const std::vector<std::string>& args, std::optional<int> closedDescriptor) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int outWrite = -1;
    int errWrite = -1;
    if (closedDescriptor == STDOUT_FILENO) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        m_out = PipeInto(actions, STDOUT_FILENO, outWrite);
    }
    if (closedDescriptor == STDERR_FILENO) {
        posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
    } else {
        m_err = PipeInto(actions, STDERR_FILENO, errWrite);
    }
    std::vector<std::string> argv{TAVELIN_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    cargs.reserve(argv.size() + 1);
    for (std::string& arg : argv) cargs.push_back(arg.data());
    cargs.push_back(nullptr);
    if (::posix_spawn(&m_pid, cargs[0], &actions, nullptr, cargs.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (const int end : {outWrite, errWrite}) {
        if (end >= 0) ::close(end);
    }
}

RunningCli::~RunningCli() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    for (const int end : {m_out, m_err}) {
        if (end >= 0) ::close(end);
    }
}

bool RunningCli::ReadSome() {
    pollfd ready[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    if (m_out < 0 && m_err < 0) return false;
    if (::poll(ready, 2, kQuietLimitMs) <= 0) return false;
    int* const ends[2] = {&m_out, &m_err};
    std::string* const texts[2] = {&m_run.out, &m_run.err};
    for (int i = 0; i < 2; ++i) {
        if (ready[i].revents == 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(*ends[i], chunk, sizeof chunk);
        if (got > 0) {
            texts[i]->append(chunk, static_cast<std::size_t>(got));
        } else {
            ::close(*ends[i]);
            *ends[i] = -1;
        }
    }
    return true;
}

bool RunningCli::WaitForOutput(const std::string& text) {
    while (m_run.out.find(text) == std::string::npos) {
        if (m_out < 0 || !ReadSome()) return false;
    }
    return true;
}

void RunningCli::Signal(int number) const {
    if (m_pid > 0) ::kill(m_pid, number);
}

CliRun RunningCli::Finish() {
    while (ReadSome()) {
    }
    if (m_out >= 0 || m_err >= 0) ::kill(m_pid, SIGKILL);  // silent for too long: hung
    int status = 0;
    if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
        if (WIFEXITED(status)) m_run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) m_run.killedBySignal = WTERMSIG(status);
        m_pid = -1;
    }
    return m_run;
}

}  // namespace tavelin::cli::test
