#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The style habits CI keeps: formatting of every C++ file, shellcheck over every script, and
# clang-tidy over the C++ sources changed since TAVELIN_TIDY_BASE (default HEAD~1), checked
# against the compile commands of TAVELIN_TIDY_BUILD (default build/debug).
set -euo pipefail
cd "$(dirname "$0")/.."

echo "clang-format"
mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "shellcheck"
# Scripts are found by their first line, so a new one is checked without being listed here.
mapfile -t scripts < <(git grep -lIE '^#!.*\b(ba)?sh\b' | while read -r file; do
    head -n 1 "$file" | grep -qE '^#!.*\b(ba)?sh\b' && echo "$file"
done)
shellcheck -S warning "${scripts[@]}"

base=${TAVELIN_TIDY_BASE:-HEAD~1}
build=${TAVELIN_TIDY_BUILD:-build/debug}
echo "clang-tidy (changes since $base)"
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
    echo "No $database: configure the build first." >&2
    exit 1
fi
# Only files this build compiles: another platform's sources have no compile commands here.
changed=()
while read -r file; do
    grep -qF "\"$PWD/$file\"" "$database" && changed+=("$file")
done < <(git diff --name-only --diff-filter=d "$base...HEAD" -- 'src/*.cpp')
if [ ${#changed[@]} -gt 0 ]; then
    # The build's GCC warning flags are unknown to clang; they are the compiler's business.
    clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option "${changed[@]}"
fi
echo "style checks passed"
