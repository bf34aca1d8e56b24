#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The style habits CI keeps: formatting of every C++ file, shellcheck over every script, and
# clang-tidy over every C++ source that TAVELIN_TIDY_BUILD (default build/sanitize) compiles,
# checked against its compile commands.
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

build=${TAVELIN_TIDY_BUILD:-build/sanitize}
echo "clang-tidy (every source the build compiles; unchanged ones from the cache)"
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
    echo "No $database: configure the build first." >&2
    exit 1
fi
# Only files this build compiles: another platform's sources have no compile commands here.
mapfile -t files < <(git ls-files -- 'src/*.cpp')
cache=${TAVELIN_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavelin/clang-tidy}
python3 tools/tidy-cached.py "$build" "$cache" "${files[@]}"
echo "style checks passed"
