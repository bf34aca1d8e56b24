#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::cli::test {

// Runs argv[0] with the arguments, stdin from the null device, stdout and stderr into the two
// files; waits for it and returns its exit code, or -1 when it could not run or did not exit.
[[nodiscard]] int SpawnAndWait(const std::vector<std::string>& argv,
                               const std::filesystem::path& outPath,
                               const std::filesystem::path& errPath);

}  // namespace tavelin::cli::test
