#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Wireshark dissector under tshark, on the capture of a simulated update: the named fields
# of a program command block, a status read, the identity read and the bootloader exit; the
# same capture with URB ids reused as a kernel reuses them, on both of tshark's passes; the
# product text of every product as tavelin-cli shows it; and where its install puts it.
#   dissector_test.sh CLI SAMPLES_DIR DISSECTOR WORK_DIR PRODUCT_TABLE_H [BUILD_DIR]
# With DISSECTOR_KERNEL_CAPTURE=FILE, a kernel's usbmon capture of the update of tern_v1.3.bin
# (tests/e2e-usb keeps one) is checked instead of everything after the first fields: both
# passes (fields and packet list) and packets selected last first decode it alike. Exit 77 when
# FILE does not exist.
set -euo pipefail
cli=$1 samples=$2 dissector=$3 work=$4 product_table=$5 build=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
for tool in tshark sharkd python3; do
    command -v $tool >/dev/null || { echo "$tool is not installed (tools/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$work"
capture=$work/update.pcap
rm -f "$capture"
"$cli" --simulate --capture "$capture" update "$samples/tern_v1.3.bin" >/dev/null

fields() {  # FILTER FIELD...: one line per matching record of $capture, tab-separated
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

# Every field the dissector declares, and the info column.
mapfile -t all_fields < <(grep -o 'ProtoField\.[a-z0-9]*("korvan_isp\.[^"]*"' "$dissector" |
    sed 's/.*("//; s/"$//')
[ "${#all_fields[@]}" -ge 10 ] || { echo "dissector: found only ${#all_fields[@]} fields" >&2; exit 1; }
decoded() {  # FILE [TSHARK OPTION...]: frame number, then every field, one line per record
    local file=$1
    shift
    local args=(-e frame.number -e _ws.col.Info)
    for field in "${all_fields[@]}"; do args+=(-e "$field"); done
    tshark -r "$file" "$@" -X "lua_script:$dissector" -Y korvan_isp -T fields -E occurrence=a \
        "${args[@]}" 2>/dev/null
}

# A real kernel's capture: every bus, hub traffic and enumerations between, a few URB ids
# reused throughout, stalls and other kernel status codes.
kernel=${DISSECTOR_KERNEL_CAPTURE:-}
if [ -n "$kernel" ]; then
    if [ ! -s "$kernel" ]; then
        echo "dissector: SKIP: no kernel capture $kernel (the USB end-to-end test makes one)" >&2
        exit 77
    fi
    capture=$kernel
    expect "kernel capture: program commands, one per 128-byte block from 0x1800" \
        "$(( ($(stat -c %s "$samples/tern_v1.3.bin") - 0x1800) / 128 ))" \
        "$(fields 'korvan_isp.cmd.code == 0x20' korvan_isp.cmd.address | wc -l)"
    expect "kernel capture: identity before and after" $'1.2\n1.3' \
        "$(fields 'korvan_isp.identity.product == 0xc2' korvan_isp.identity.version | sed -n '1p;$p')"
    decoded "$kernel" >"$work/kernel-pass1.txt"
    decoded "$kernel" -2 >"$work/kernel-pass2.txt"
    if ! cmp -s "$work/kernel-pass1.txt" "$work/kernel-pass2.txt"; then
        echo "dissector: the second pass decodes the kernel capture differently from the first:" >&2
        diff "$work/kernel-pass1.txt" "$work/kernel-pass2.txt" | head -n 6 >&2
        exit 1
    fi
    if ! cmp -s <(tshark -r "$kernel" -X "lua_script:$dissector" 2>/dev/null) \
        <(tshark -r "$kernel" -2 -X "lua_script:$dissector" 2>/dev/null); then
        echo "dissector: the second pass lists the kernel capture unlike the first" >&2
        exit 1
    fi
    mkdir -p "$work/home/.local/lib/wireshark/plugins"
    cp "$dissector" "$work/home/.local/lib/wireshark/plugins/"
    python3 "$here/frames_out_of_order.py" "$work/home" "$kernel" \
        "$(tshark -r "$kernel" -T fields -e frame.number 2>/dev/null | wc -l)" >"$work/kernel-selected.txt"
    if ! diff <(cut -f 1,2 "$work/kernel-pass1.txt") <(cut -f 1,2 "$work/kernel-selected.txt") \
        >"$work/kernel-selected-wrong.txt"; then
        echo "dissector: packets of the kernel capture selected last first decode unlike the first pass:" >&2
        head -n 6 "$work/kernel-selected-wrong.txt" >&2
        exit 1
    fi
    echo "dissector: the kernel capture's $(wc -l <"$work/kernel-pass1.txt") records decode alike on both passes and when selected"
    exit 0
fi

# A kernel reuses a handful of URB ids and has the next transfer submitted before the last one
# completes; the second pass (a packet selected in Wireshark, tshark -2) must decode every
# completion as the first did, from its own submission.
reused=$work/reused.pcap truth=$work/reused-truth.tsv
python3 "$here/reuse_urb_ids.py" "$capture" "$reused" "$truth"
decoded "$capture" >"$work/original.txt"
decoded "$reused" >"$work/pass1.txt"
decoded "$reused" -2 >"$work/pass2.txt"
expect "distinct URB ids in the reused capture" "4" \
    "$(tshark -r "$reused" -T fields -e usb.urb_id 2>/dev/null | sort -u | wc -l)"
expect "records decoded on the first pass" "$(wc -l <"$truth")" "$(wc -l <"$work/pass1.txt")"
if ! cmp -s "$work/pass1.txt" "$work/pass2.txt"; then
    echo "dissector: the second pass decodes reused URB ids differently from the first:" >&2
    diff "$work/pass1.txt" "$work/pass2.txt" | head -n 6 >&2
    exit 1
fi
for pass in pass1 pass2; do
    passes=()
    [ $pass = pass2 ] && passes=(-2)
    # Stage, direction and register of every record as its own submission says them...
    if ! diff <(cut -f 1,3- "$truth") \
        <(tshark -r "$reused" "${passes[@]}" -X "lua_script:$dissector" \
            -Y korvan_isp -T fields -e frame.number -e korvan_isp.stage -e korvan_isp.direction \
            -e korvan_isp.register 2>/dev/null) >"$work/$pass-wrong.txt"; then
        echo "dissector: $pass pairs records with the wrong submission:" >&2
        head -n 6 "$work/$pass-wrong.txt" >&2
        exit 1
    fi
    # ... and every other field as in the capture whose ids never repeat.
    if ! diff <(awk -F '\t' 'NR == FNR { line[$1] = $0; next }
                    { sub(/^[0-9]+/, "", line[$2]); print $1 line[$2] }' \
                    "$work/original.txt" "$truth") "$work/$pass.txt" >"$work/$pass-wrong.txt"; then
        echo "dissector: $pass decodes reused URB ids unlike unique ones:" >&2
        head -n 6 "$work/$pass-wrong.txt" >&2
        exit 1
    fi
done

# The packet list, which wants no fields: a later pass shows most frames from what the first
# kept of them, failed transfers (a status read failing mid-update) included.
failed=$work/failed.pcap
echo '{"devices": [{"mode": "application", "identity": "E0 01 02 C2 12", "faults": [{"op": "read", "address": "0xF0F9", "nth": 5, "effect": "fail"}]}]}' \
    >"$work/failed.json"
rm -f "$failed"
"$cli" --simulate "$work/failed.json" --capture "$failed" update "$samples/tern_v1.3.bin" \
    >/dev/null 2>&1 || true
for listed in "$reused" "$failed"; do
    tshark -r "$listed" -X "lua_script:$dissector" 2>/dev/null >"$work/list-pass1.txt"
    tshark -r "$listed" -2 -X "lua_script:$dissector" 2>/dev/null >"$work/list-pass2.txt"
    if ! cmp -s "$work/list-pass1.txt" "$work/list-pass2.txt"; then
        echo "dissector: the second pass lists $(basename "$listed") unlike the first:" >&2
        diff "$work/list-pass1.txt" "$work/list-pass2.txt" | head -n 6 >&2
        exit 1
    fi
done
expect "failed status reads listed" "1" "$(grep -c 'read buffer 0 status (0xF0F9) FAILED' "$work/list-pass2.txt")"

# Two outstanding ids alike in their low 32 bits, on both passes.
high=$work/reused-high.pcap
python3 "$here/reuse_urb_ids.py" "$capture" "$high" "$work/reused-high-truth.tsv" high
for passes in "" "-2"; do
    # shellcheck disable=SC2086 # no pass option, or one
    if ! diff <(cut -f 1,3- "$work/reused-high-truth.tsv") \
        <(tshark -r "$high" $passes -X "lua_script:$dissector" -Y korvan_isp -T fields \
            -e frame.number -e korvan_isp.stage -e korvan_isp.direction -e korvan_isp.register \
            2>/dev/null) >"$work/reused-high-wrong.txt"; then
        echo "dissector: ${passes:-one pass}: ids alike in their low half pair the wrong submission:" >&2
        head -n 6 "$work/reused-high-wrong.txt" >&2
        exit 1
    fi
done

# Selected packets are dissected again one by one, in any order: here last first, by sharkd,
# which loads the dissector from a personal plugin folder. The capture with unique ids is
# opened after the other, so nothing of the file before may leak into it.
rm -rf "${work:?}/home"
mkdir -p "$work/home/.local/lib/wireshark/plugins"
cp "$dissector" "$work/home/.local/lib/wireshark/plugins/korvan_isp.lua"
frames=$(wc -l <"$truth")
python3 "$here/frames_out_of_order.py" "$work/home" "$capture" "$frames" "$reused" \
    >"$work/original-selected.txt"
python3 "$here/frames_out_of_order.py" "$work/home" "$reused" "$frames" >"$work/reused-selected.txt"
expect "records decoded when selected, last first" "$frames" "$(wc -l <"$work/original-selected.txt")"
if ! diff <(awk -F '\t' 'NR == FNR { line[$1] = $0; next }
                { sub(/^[0-9]+/, "", line[$2]); print $1 line[$2] }' \
                "$work/original-selected.txt" "$truth") "$work/reused-selected.txt" \
        >"$work/reused-selected-wrong.txt"; then
    echo "dissector: selected packets with reused URB ids decode unlike unique ones:" >&2
    head -n 6 "$work/reused-selected-wrong.txt" >&2
    exit 1
fi

# The product text of every product code Tavelin knows, as tavelin-cli lists it (display
# offset, single-precision rounding and a minor nibble above 9 included).
mapfile -t codes < <(grep -o '^ *{0x[0-9A-Fa-f][0-9A-Fa-f], *"' "$product_table" | grep -o '0x[0-9A-Fa-f]*')
[ "${#codes[@]}" -ge 8 ] || { echo "dissector: found only ${#codes[@]} product codes" >&2; exit 1; }
versions=(19 1A 13 2F 15 07 99 0A 10 F9)
devices=
for i in "${!codes[@]}"; do
    devices+="${devices:+, }{\"mode\": \"application\", \"identity\": \"E0 01 02 ${codes[$i]#0x} ${versions[$((i % ${#versions[@]}))]}\"}"
done
# Ostrel Plus once more, with a byte whose version shows carried over.
devices+=', {"mode": "application", "identity": "E0 01 02 40 19"}'
echo "{\"devices\": [$devices]}" >"$work/products.json"
rm -f "$work/products.pcap"
"$cli" --simulate "$work/products.json" --capture "$work/products.pcap" list --json >"$work/products-list.json"
expect "product texts" \
    "$(python3 -c 'import json, sys
print("\n".join(sorted({d["name"] for d in json.load(sys.stdin)["devices"]})))' <"$work/products-list.json")" \
    "$(tshark -r "$work/products.pcap" -X "lua_script:$dissector" -Y korvan_isp.identity.product_text \
        -T fields -e korvan_isp.identity.product_text 2>/dev/null | sort -u)"
expect "Ostrel Plus 0x19: version shown, and the byte beside it" $'2.6\t0x19' \
    "$(tshark -r "$work/products.pcap" -X "lua_script:$dissector" \
        -Y 'korvan_isp.identity.product == 0x40 && korvan_isp.identity.version_byte == 0x19' \
        -T fields -e korvan_isp.identity.version -e korvan_isp.identity.version_byte 2>/dev/null | head -n 1)"

# Installed with the package's prefix, the dissector lands where this tshark reads global Lua
# plugins from.
if [ -n "$build" ]; then
    lua_dir=$(tshark -G folders 2>/dev/null | sed -n 's/^Global Lua Plugins:[[:space:]]*//p')
    rm -rf "$work/stage"
    DESTDIR=$work/stage cmake --install "$build" --prefix /usr --component wireshark >/dev/null
    installed=$(cd "$work/stage" && find . -name korvan_isp.lua | sed 's/^\.//')
    expect "installed dissector" "$lua_dir/korvan_isp.lua" "$installed"
fi
echo "dissector: all fields as expected"
