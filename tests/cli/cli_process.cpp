// SPDX-License-Identifier: Apache-2.0
#include "cli_process.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "process_spawn.h"

namespace tavelin::cli::test {
namespace {

std::filesystem::path MakeTempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("tavelin_cli_" + std::to_string(random()));
        if (std::filesystem::create_directory(dir)) return dir;
    }
    throw std::runtime_error("cannot make a temporary directory");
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
    std::vector<std::string> argv{TAVELIN_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    CliRun run;
    const SpawnResult result = SpawnAndWait(argv, dir / "out", dir / "err", options);
    run.exitCode = result.exitCode;
    run.killedBySignal = result.killedBySignal;
    run.out = ReadFile(dir / "out");
    run.err = ReadFile(dir / "err");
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
