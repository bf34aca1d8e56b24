#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The checks CI keeps that build nothing: formatting of every C++ file, shellcheck over every
# script, the layers of src/ (tools/check-layers.py) and, with --all, clang-tidy over every
# source of the tree with its headers (tools/tidy-cached.py: a source that passed unchanged is
# not checked again, so an unchanged tree costs seconds).
# Usage: tools/check-style.sh [--all]
#   --all  also clang-tidy, as CI runs it, against the compile commands of TAVELIN_TIDY_BUILD
#          (default build/sanitize, configured when missing), TAVELIN_JOBS at once; the passes
#          are kept in TAVELIN_TIDY_CACHE (default ~/.cache/tavelin/clang-tidy, beside ccache's)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib/jobs.sh
source tools/lib/jobs.sh
tidy=0
case "${1:-}" in
"") ;;
--all) tidy=1 ;;
*) echo "usage: tools/check-style.sh [--all]" >&2; exit 2 ;;
esac
jobs=$(tavelin_jobs check-style)

echo "clang-format"
mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "shellcheck"
# Scripts are found by their first line, so a new one is checked without being listed here.
mapfile -t scripts < <(git grep -lIE '^#!.*\b(ba)?sh\b' | while read -r file; do
    head -n 1 "$file" | grep -qE '^#!.*\b(ba)?sh\b' && echo "$file"
done)
shellcheck -x -S warning "${scripts[@]}"

echo "layers"
python3 tools/check-layers.py

if [ "$tidy" -eq 1 ]; then
    build=${TAVELIN_TIDY_BUILD:-build/sanitize}
    if [ ! -f "$build/compile_commands.json" ] && [ -z "${TAVELIN_TIDY_BUILD:-}" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DTAVELIN_WERROR=ON >/dev/null
    fi
    [ -f "$build/compile_commands.json" ] ||
        { echo "check-style: no $build/compile_commands.json: configure $build first" >&2; exit 1; }
    # The Qt tests include the moc output of their own classes, made by the build's autogen
    # steps.
    mapfile -t autogen < <(ninja -C "$build" -t targets all |
        sed -n 's/^\([A-Za-z0-9_]*_autogen\): phony$/\1/p')
    if [ "${#autogen[@]}" -gt 0 ]; then
        cmake --build "$build" -j "$jobs" --target "${autogen[@]}" >/dev/null
    fi
    echo "clang-tidy"
    cache=${TAVELIN_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavelin/clang-tidy}
    python3 tools/tidy-cached.py -j "$jobs" "$build" "$cache"
fi
echo "style checks passed"
