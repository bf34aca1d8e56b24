#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Rewrites a usbmon pcap (link type 220, little-endian, as tavelin-cli --capture writes it)
# the way a real kernel would have recorded it: URB ids reused in a cycle of four, and every
# second transfer submitted while the one before it is still outstanding. The four ids differ
# only in bits a double cannot hold, so a dissector that shortens the id mixes them up; with
# "high", they differ only in their high 32 bits, so one that keys on the low half mixes them up.
#   reuse_urb_ids.py IN.pcap OUT.pcap TRUTH.tsv [high]
# TRUTH.tsv: per frame of OUT, "frame<TAB>frame of IN<TAB>stage<TAB>direction<TAB>register",
# the stage and register taken from the record's own submission.
import struct
import sys

IDS = {
    "low": [0xFFFF888100000040, 0xFFFF888100000080, 0xFFFF8881000000C0, 0xFFFF888100000100],
    "high": [0xFFFF888100000040, 0xFFFF888200000040, 0xFFFF888300000040, 0xFFFF888400000040],
}


def main(src, dst, truth_path, bits="low"):
    ids = IDS[bits]
    data = open(src, "rb").read()
    header, offset, records = data[:24], 24, []
    if struct.unpack("<IH", header[:6]) != (0xA1B2C3D4, 2) or struct.unpack("<I", header[20:24])[0] != 220:
        sys.exit("not a little-endian usbmon pcap")
    while offset < len(data):
        captured = struct.unpack("<I", data[offset + 8:offset + 12])[0]
        records.append((len(records) + 1, bytearray(data[offset:offset + 16 + captured])))
        offset += 16 + captured

    # Each transfer: its submission and completion, paired by the writer's unique ids.
    transfers, open_ids = [], {}
    for number, record in records:
        urb, event = struct.unpack("<Q", record[16:24])[0], chr(record[24])
        if event == "S":
            open_ids[urb] = len(transfers)
            transfers.append([(number, record)])
        else:
            transfers[open_ids.pop(urb)].append((number, record))
    if open_ids or any(len(t) != 2 for t in transfers):
        sys.exit("a transfer without its other half")

    for index, transfer in enumerate(transfers):
        for _, record in transfer:
            record[16:24] = struct.pack("<Q", ids[index % len(ids)])

    order = []
    for index in range(0, len(transfers), 2):
        pair = transfers[index:index + 2]
        if len(pair) == 2:
            order += [pair[0][0], pair[1][0], pair[0][1], pair[1][1]]
        else:
            order += pair[0]

    kinds = {0x80: "write", 0x81: "read"}
    setups = {}
    for transfer in transfers:
        setup = transfer[0][1][16 + 40:16 + 48]
        for number, _ in transfer:
            setups[number] = setup
    with open(dst, "wb") as out, open(truth_path, "w") as truth:
        out.write(header)
        for frame, (number, record) in enumerate(order, start=1):
            out.write(record)
            setup = setups[number]
            w_value, w_index = struct.unpack("<HH", setup[2:6])
            stage = "submission" if chr(record[16 + 8]) == "S" else "completion"
            truth.write("%d\t%d\t%s\t%s\t0x%08x\n" % (frame, number, stage, kinds.get(setup[1], "?"),
                                                    w_value * 0x10000 + w_index))


if __name__ == "__main__":
    main(*sys.argv[1:])
