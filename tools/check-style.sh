#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The style habits CI keeps: formatting of every C++ file, shellcheck over every script, and
# clang-tidy over the C++ sources changed since the last landed commit (.ci/landed, or
# TAVELIN_TIDY_BASE), checked against the compile commands of TAVELIN_TIDY_BUILD (default
# build/sanitize).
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
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
    echo "No $database: configure the build first." >&2
    exit 1
fi
# The sources changed since the last commit that landed (.ci/landed names it; a session moves
# it on when it starts), and those beside a changed header. A base that is missing or unknown
# here checks the whole tree: an old base costs time, never a check.
base=${TAVELIN_TIDY_BASE:-$(cat .ci/landed 2>/dev/null || true)}
if [ -n "$base" ] && git cat-file -e "$base^{commit}" 2>/dev/null; then
    echo "clang-tidy (sources changed since $base)"
    mapfile -t files < <(git diff --name-only --diff-filter=d "$base" HEAD -- 'src/*.cpp' 'src/*.h' |
        sed 's/\.h$/.cpp/' | sort -u | while read -r file; do [ -f "$file" ] && echo "$file"; done)
else
    echo "clang-tidy (every source)"
    mapfile -t files < <(git ls-files -- 'src/*.cpp')
fi
# Only files this build compiles count (another platform's sources have no compile commands
# here); a source that passed unchanged before is taken from the cache.
cache=${TAVELIN_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavelin/clang-tidy}
python3 tools/tidy-cached.py "$build" "$cache" "${files[@]}"
echo "style checks passed"
