#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs every test. Usage: tools/run-tests.sh [BUILD_TYPE]
# BUILD_TYPE is Sanitize (default: ASan + UBSan, as CI runs them), Debug or Release.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib/jobs.sh
source tools/lib/jobs.sh
jobs=$(tavelin_jobs run-tests)
bash tools/install-deps.sh
type=${1:-Sanitize}
dir=build/${type,,}
# TAVELIN_CMAKE_ARGS: more configure options, e.g. "-DTAVELIN_BENCH=OFF".
# shellcheck disable=SC2086
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DTAVELIN_WERROR=ON ${TAVELIN_CMAKE_ARGS:-}
cmake --build "$dir" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exclude=()
if [ -n "${TAVELIN_CTEST_EXCLUDE:-}" ]; then exclude=(-E "$TAVELIN_CTEST_EXCLUDE"); fi
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${exclude[@]}"
