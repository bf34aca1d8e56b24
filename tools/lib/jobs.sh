#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts that build or test: how many jobs they run at once. TAVELIN_JOBS sets
# it (on a shared machine, or to leave a core free); the default is every processor.

# Prints the job count, or fails with a message naming the script ($1) when TAVELIN_JOBS is
# no whole number of at least 1.
tavelin_jobs() {
    local jobs=${TAVELIN_JOBS:-$(nproc)}
    if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
        echo "$1: TAVELIN_JOBS wants a number of jobs of at least 1, not '$jobs'" >&2
        return 2
    fi
    echo "$jobs"
}
