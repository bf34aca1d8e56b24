// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process_spawn.h"

namespace tavelin::cli::test {

// What one run of tavelin-cli left behind.
struct CliRun {
    int exitCode = -1;       // -1 when it did not exit normally
    int killedBySignal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;

    // stdout as one JSON value per line.
    [[nodiscard]] std::vector<nlohmann::ordered_json> JsonLines() const;
};

// Runs the built tavelin-cli with the arguments, stdin from /dev/null (no terminal).
[[nodiscard]] CliRun RunCli(const std::vector<std::string>& args, const SpawnOptions& options = {});

// A sample image from the build.
[[nodiscard]] std::string Sample(const std::string& name);

// A scenario file in a fresh temporary directory, removed with the object.
class ScenarioFile {
  public:
    explicit ScenarioFile(const std::string& json);
    ~ScenarioFile();
    ScenarioFile(const ScenarioFile&) = delete;
    ScenarioFile& operator=(const ScenarioFile&) = delete;

    [[nodiscard]] std::string Path() const { return (m_dir / "scenario.json").string(); }
    [[nodiscard]] std::filesystem::path Dir() const { return m_dir; }

  private:
    std::filesystem::path m_dir;
};

}  // namespace tavelin::cli::test
