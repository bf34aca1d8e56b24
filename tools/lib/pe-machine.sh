#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts that must know which processor a Windows program is built for
# (wine64 handed a 32-bit program exits 0 without running it).

# PE machine fields, named.
# shellcheck disable=SC2034  # read by the scripts that source this one
pe_machine_i686=0x014c pe_machine_x86_64=0x8664

# Prints the machine field of the PE file FILE as 0x%04x, or nothing when it is no PE file
# (no file, no "MZ" header, or no "PE\0\0" signature where the header points).
pe_machine() {
    local file=$1 offset lo hi b2 b3
    [ -f "$file" ] && [ "$(head -c 2 "$file")" = MZ ] || return 0
    read -r lo hi b2 b3 < <(od -An -tu1 -j 60 -N 4 "$file" 2>/dev/null)
    [ -n "$b3" ] || return 0
    offset=$((lo | hi << 8 | b2 << 16 | b3 << 24))
    [ "$(od -An -tx1 -j "$offset" -N 4 "$file" 2>/dev/null | tr -d ' ')" = 50450000 ] || return 0
    read -r lo hi < <(od -An -tx1 -j $((offset + 4)) -N 2 "$file" 2>/dev/null)
    [ -n "$hi" ] || return 0
    echo "0x$hi$lo"
}
