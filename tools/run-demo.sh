#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and updates the built-in simulated controller ("Tern V1.2")
# with the sample image tern_v1.3.bin, showing the progress bars and the log.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib/jobs.sh
source tools/lib/jobs.sh
jobs=$(tavelin_jobs run-demo)
bash tools/install-deps.sh
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELIN_GUI=OFF -DTAVELIN_TESTS=OFF -DTAVELIN_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target tavelin-cli tavelin_samples
"$dir/src/cli/tavelin-cli" --simulate list
"$dir/src/cli/tavelin-cli" --simulate update "$dir/samples/tern_v1.3.bin"
