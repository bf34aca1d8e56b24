#include "cli_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tavelin::cli::test {
namespace {

std::filesystem::path MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavelin_cli_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

std::vector<nlohmann::ordered_json> CliRun::JsonLines() const {
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::ordered_json::parse(line));
    return lines;
}

CliRun RunCli(const std::vector<std::string>& args, const SpawnOptions& options) {
    const std::filesystem::path dir = MakeTempDir();
    const std::string outPath = (dir / "out").string();
    const std::string errPath = (dir / "err").string();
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

    std::vector<std::string> argv{TAVELIN_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (std::string& arg : argv) cargs.push_back(arg.data());
    cargs.push_back(nullptr);

    CliRun run;
    pid_t pid = 0;
    int status = 0;
    const bool started =
        posix_spawn(&pid, TAVELIN_CLI_PATH, &actions, nullptr, cargs.data(), environ) == 0;
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    if (started) {
        for (const int signal : options.pendingSignals) ::kill(pid, signal);
    }
    if (started && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.killedBySignal = WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    std::filesystem::remove_all(dir);
    return run;
}

std::string Sample(const std::string& name) {
    return (std::filesystem::path(TAVELIN_SAMPLES_DIR) / name).string();
}

ScenarioFile::ScenarioFile(const std::string& json) : m_dir(MakeTempDir()) {
    std::ofstream(m_dir / "scenario.json") << json;
}

ScenarioFile::~ScenarioFile() {
    std::filesystem::remove_all(m_dir);
}

}  // namespace tavelin::cli::test
