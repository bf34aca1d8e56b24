#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Wireshark dissector under tshark, on the capture of a simulated update: the named fields
# of a program command block, a status read, the identity read and the bootloader exit.
#   dissector_test.sh CLI SAMPLES_DIR DISSECTOR WORK_DIR
set -euo pipefail
cli=$1 samples=$2 dissector=$3 work=$4
command -v tshark >/dev/null || { echo "tshark is not installed (tools/install-deps.sh)" >&2; exit 1; }
mkdir -p "$work"
capture=$work/update.pcap
rm -f "$capture"
"$cli" --simulate --capture "$capture" update "$samples/tern_v1.3.bin" >/dev/null

fields() {  # FILTER FIELD...: one line per matching record, tab-separated
    local filter=$1
    shift
    local args=()
    for field in "$@"; do args+=(-e "$field"); done
    tshark -r "$capture" -X "lua_script:$dissector" -Y "$filter" -T fields "${args[@]}" 2>/dev/null
}
expect() {  # WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        printf 'dissector: %s: expected [%s], got [%s]\n' "$1" "$2" "$3" >&2
        exit 1
    fi
}

expect "first program command" $'0x00001800\t128\t0x20\tbuffer 0 command' \
    "$(fields 'korvan_isp.cmd.code == 0x20' korvan_isp.cmd.address korvan_isp.cmd.length \
        korvan_isp.cmd.code korvan_isp.register_name | head -n 1)"
expect "program commands, one per 128-byte block from 0x1800" \
    "$(( ($(stat -c %s "$samples/tern_v1.3.bin") - 0x1800) / 128 ))" \
    "$(fields 'korvan_isp.cmd.code == 0x20' korvan_isp.cmd.address | wc -l)"
expect "first identity read" $'0xc2\t1.2' \
    "$(fields 'korvan_isp.identity.product' korvan_isp.identity.product \
        korvan_isp.identity.version | head -n 1)"
expect "exit reset sequence" "1:0x00000201 2:0x00000606 3:0x00000605 4:0x00000604 5:0x00000603 6:0x00000601 7:0x00000600" \
    "$(fields 'korvan_isp.reset.sequence == "exit bootloader"' korvan_isp.reset.step \
        korvan_isp.register | tr '\t\n' ': ' | sed 's/ $//')"
expect "enter reset steps" "9" \
    "$(fields 'korvan_isp.reset.sequence == "enter bootloader"' korvan_isp.reset.step | wc -l)"
statuses=$(fields 'korvan_isp.status' korvan_isp.status | sort -u | tr '\n' ' ')
expect "status bytes" "busy ready " "$statuses"
echo "dissector: all fields as expected"
