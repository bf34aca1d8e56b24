-- SPDX-License-Identifier: Apache-2.0
-- Wireshark dissector for the vendor requests of KORVAN 9R31 controllers, as Tavelin's
-- captures (and usbmon captures of the same transfers) hold them: bRequest 0x80 writes and
-- 0x81 reads a register whose address travels in wValue (high half) and wIndex (low half).
-- It names the register, decodes command blocks and status bytes, and marks the steps of the
-- two reset sequences. Put it in Wireshark's Lua plugin folder (Help > About > Folders).
--
-- It reads the 64-byte usbmon header itself (link type 220), so it depends on no other
-- dissector's field names: the setup packet comes with the submission, read data with the
-- completion of the same URB. The kernel reuses URB ids as soon as a transfer ends, so a
-- completion is paired with its submission once, on the first pass, and later passes (a packet
-- selected in Wireshark, tshark -2) read that pairing back instead of looking the id up again.

local proto = Proto("korvan_isp", "KORVAN 9R31 ISP")

local kinds = { [0x80] = "write", [0x81] = "read" }
local commands = { [0x11] = "erase", [0x20] = "program", [0x30] = "verify" }

local f = {
    direction = ProtoField.string("korvan_isp.direction", "Direction"),
    register = ProtoField.uint32("korvan_isp.register", "Register", base.HEX),
    register_name = ProtoField.string("korvan_isp.register_name", "Register name"),
    length = ProtoField.uint16("korvan_isp.length", "Length", base.DEC),
    value = ProtoField.uint8("korvan_isp.value", "Value", base.HEX),
    stage = ProtoField.string("korvan_isp.stage", "Stage"),
    buffer = ProtoField.uint8("korvan_isp.buffer", "Buffer", base.DEC),
    cmd_address = ProtoField.uint32("korvan_isp.cmd.address", "Flash address", base.HEX),
    cmd_length = ProtoField.uint8("korvan_isp.cmd.length", "Block length", base.DEC),
    cmd_code = ProtoField.uint8("korvan_isp.cmd.code", "Command", base.HEX, commands),
    status = ProtoField.string("korvan_isp.status", "Buffer status"),
    reset_sequence = ProtoField.string("korvan_isp.reset.sequence", "Reset sequence"),
    reset_step = ProtoField.uint8("korvan_isp.reset.step", "Reset step", base.DEC),
    identity_marker = ProtoField.uint8("korvan_isp.identity.marker", "Marker", base.HEX),
    identity_product = ProtoField.uint8("korvan_isp.identity.product", "Product code", base.HEX),
    identity_version = ProtoField.string("korvan_isp.identity.version", "Firmware version"),
    identity_version_byte = ProtoField.uint8("korvan_isp.identity.version_byte", "Version byte",
        base.HEX),
    identity_product_text = ProtoField.string("korvan_isp.identity.product_text", "Product text"),
    urb_status = ProtoField.int32("korvan_isp.urb_status", "Transfer status", base.DEC),
}
proto.fields = f

-- The two reset sequences, step by step (register, value); 0x0606 on entry carries the
-- controller's own bits ORed with 0xE1, so its value is not compared.
local enter_sequence = {
    { 0x0201, 0xE0 }, { 0x0600, 0x48 }, { 0x0606, nil }, { 0x0605, 0xE0 }, { 0x0604, 0x00 },
    { 0x0603, 0x0C }, { 0x0602, 0x00 }, { 0x0601, 0x03 }, { 0x0600, 0x03 },
}
local exit_sequence = {
    { 0x0201, 0x00 }, { 0x0606, 0x00 }, { 0x0605, 0x01 }, { 0x0604, 0x01 }, { 0x0603, 0x0A },
    { 0x0601, 0x03 }, { 0x0600, 0x03 },
}

-- Per product code: how Tavelin names it (a printf format for the version) and the offset its
-- display adds to the version, so the dissector reads "Wren V1.7" where Tavelin does.
local products = {
    [0x01] = { "Tern V%2.1f", 0.0 },
    [0xC2] = { "Tern V%2.1f", 0.0 },
    [0x40] = { "Ostrel Plus V%2.1f", 0.7 },
    [0xC3] = { "Wren V%2.1f", 0.2 },
    [0xC4] = { "Tern-Orbit V%2.1f", 0.0 },
    [0xC5] = { "Korvan-VENTIQ-Tern V2-v%2.1f", 0.0 },
    [0xC6] = { "Korvan-VENTIQ-Wren V2-v%2.1f", 0.0 },
    [0xC7] = { "Tern_V2a v%2.1f", 0.0 },
}

-- Tavelin adds the offset in single precision; for no version byte does that show differently.
-- Plain arithmetic: Wireshark's Lua 5.4 (4.4 and later) has no bit32.
local function shown_version(version, offset)
    local minor = version % 16
    return (version - minor) / 16 + minor / 10 + offset
end

-- The identity block as Tavelin's product text shows it, and its version alone.
local function product_text(marker, code, version)
    local row = products[code]
    local shown = string.format("%2.1f", shown_version(version, row and row[2] or 0))
    if marker ~= 0xE0 then return "Unknown Version", shown end
    if row == nil then return "UnKnown (9R3150)", shown end
    return string.format(row[1], shown_version(version, row[2])), shown
end

local function register_name(reg)
    if reg == 0xB500 then return "identity block" end
    if reg == 0x0201 then return "boot select" end
    if reg == 0x0605 then return "watchdog 5 (target mark)" end
    if reg >= 0x0600 and reg <= 0x0606 then return string.format("watchdog %d", reg - 0x0600) end
    if reg == 0x0444 or reg == 0x044C or reg == 0x0454 then return "write protection" end
    for buffer = 0, 1 do
        local base_reg = 0xF000 + buffer * 0x100
        if reg >= base_reg and reg <= base_reg + 0x7F then
            return string.format("buffer %d data", buffer), buffer
        end
        if reg == base_reg + 0xF1 then return string.format("buffer %d command", buffer), buffer end
        if reg == base_reg + 0xF9 then return string.format("buffer %d status", buffer), buffer end
    end
    return "unknown register"
end

-- Tshark runs this for every frame of a capture that can hold millions of them, so each frame
-- costs a handful of calls into Wireshark: the record is read once as a string, its header
-- decoded in Lua, the info column set (the protocol column stays USB's: setting it as well
-- would cost a tenth more), and the tree built only when something wants it.

-- The usbmon header's fields, as positions in the string of a record (string.byte counts from
-- 1): the URB id at 1, the event 9, the transfer type 10, the device 12, the bus 13, the setup
-- flag 15, the status 29, the captured length 37, the setup packet 41 and the data 65.
local URB_ID, STATUS, SETUP, DATA = 1, 29, 41, 65

local SUBMISSION, COMPLETION, CONTROL = 0x53, 0x43, 2
local byte, format = string.byte, string.format
local unpack = table.unpack or unpack  -- Lua 5.2 has both, 5.4 only the first

-- A record, what a submission asked for, is one number a double holds exactly (53 bits):
-- (register * 2^16 + the request's length) * 32 + a code, 0 for a read, 1 for a write outside
-- the reset sequences, 1 + n for step n of the entry (1..9) and 10 + n for step n of the exit
-- (1..7).

-- Per device (bus * 256 + device): how many steps of each reset sequence its writes have taken.
local entered, exited
-- Per bus, device and full URB id: what a submission not yet completed asked for (a record).
-- The newest such submission waits in the slot, for a completion most often follows its own
-- submission and a table's look-ups cost a frame more than the rest of its pairing; the others
-- wait in tables, keyed by a number (device * 2^32 + the id's low half) with the high half kept
-- beside, so that no record builds a string; an id whose number another outstanding id holds,
-- or a bus number too big for one, goes by a text of its parts instead.
local slot_device, slot_low, slot_high, slot_record
local pending, pending_high, pending_by_text, tabled
-- Per frame, in frame order: what the first pass found, as three bytes. The first is 0 for a
-- frame of no one's, else an index into the records seen (an update makes a few dozen), 255
-- for a record past the 254th, which `overflow` holds by frame number. The second tells where
-- the frame's info text is kept (see info_cache): 0 nowhere, 1 under the index alone, 2 under
-- the index and the first data byte, which the third byte holds; 3 more when the transfer
-- failed. A pass after the first then shows most frames without reading them. A 16 MiB
-- update's capture holds three million frames: kept in a ByteArray, outside Lua's heap, for a
-- heap that big lets the collector leave as much garbage lying before it runs, and every frame
-- after would take twice as long.
local FRAME_BYTES, BATCH_FRAMES, OVERFLOW = 3, 256, 255
local TEXT_NOT_KEPT, TEXT_BY_INDEX, TEXT_BY_FIRST_BYTE, TEXT_FAILED = 0, 1, 2, 3
local kept, kept_frames      -- the frames written to the ByteArray
local batch, batch_frames    -- the frames after those, three numbers each
local records, index_of, overflow
-- Per record index: what its info text depends on besides the record, and the texts made so
-- far, keyed by index * 257, plus one plus the first data byte where that byte matters. Bounded
-- by the records an index names.
local TEXT_FIXED, TEXT_BY_BYTE, TEXT_BY_CONTENT = 0, 1, 2
local text_kind, info_cache

-- Whether the first pass of this capture fills no columns (tshark -2, or fields without a
-- column): then it only pairs records, and the pass that shows them writes the columns.
local columns_unwanted
-- Whether the tree of a frame seen for the first time wants our fields. That holds alike for
-- every frame of a pass, so it is asked once; a frame seen again means another pass (a packet
-- selected, a filter applied while capturing), after which it is asked anew.
local first_seen_tree_wanted

local function reset_state()
    entered, exited, pending, pending_high, pending_by_text, tabled = {}, {}, {}, {}, {}, 0
    slot_record = nil
    kept, kept_frames, batch, batch_frames = ByteArray.new(), 0, {}, 0
    records, index_of, overflow, text_kind, info_cache = {}, {}, {}, {}, {}
    columns_unwanted, first_seen_tree_wanted = nil, nil
end
reset_state()
-- A new capture starts from nothing, and nothing of the last one is kept.
proto.init = reset_state

local function flush_batch()
    kept:append(ByteArray.new(string.char(unpack(batch, 1, batch_frames * FRAME_BYTES)), true))
    kept_frames, batch_frames = kept_frames + batch_frames, 0
end

local function is_command(reg) return reg == 0xF0F1 or reg == 0xF1F1 end
local function is_status(reg) return reg == 0xF0F9 or reg == 0xF1F9 end

-- What a record's info text depends on besides the record.
local function text_kind_of(record)
    local code = record % 32
    local rest = (record - code) / 32
    local reg = (rest - rest % 0x10000) / 0x10000
    if code == 0 and is_status(reg) then return TEXT_BY_BYTE end
    if (code == 0 and reg == 0xB500) or (code ~= 0 and is_command(reg)) then
        return TEXT_BY_CONTENT
    end
    return TEXT_FIXED
end

-- The index of a record the first pass found in frame `number`.
local function index_for(number, record)
    local index = index_of[record]
    if index then return index end
    index = #records + 1
    if index < OVERFLOW then
        records[index], index_of[record] = record, index
        text_kind[index] = text_kind_of(record)
        return index
    end
    overflow[number] = record
    return OVERFLOW
end

-- Keeps what the first pass found of frame `number` (index 0: none of ours); frames skipped
-- count as none of ours.
local function keep(number, index, text, first)
    while kept_frames + batch_frames < number do
        if batch_frames == BATCH_FRAMES then flush_batch() end
        local at = batch_frames * FRAME_BYTES
        batch[at + 1], batch[at + 2], batch[at + 3] = 0, 0, 0
        batch_frames = batch_frames + 1
    end
    local at = (number - kept_frames - 1) * FRAME_BYTES
    batch[at + 1], batch[at + 2], batch[at + 3] = index, text, first
end

-- The step of a reset sequence that `progress` (steps taken so far) and this write make, or 0,
-- and the steps taken after it.
local function next_step(sequence, progress, reg, value)
    local want = sequence[progress + 1]
    if want and want[1] == reg and (want[2] == nil or want[2] == value) then
        progress = progress + 1
        return progress, progress < #sequence and progress or 0
    end
    if sequence[1][1] == reg and sequence[1][2] == value then return 1, 1 end
    return 0, 0
end

-- The code (of a record) of a one-byte write to a device, following both sequences.
local function reset_step(device, reg, value)
    local enter, enter_progress = next_step(enter_sequence, entered[device] or 0, reg, value)
    local exit, exit_progress = next_step(exit_sequence, exited[device] or 0, reg, value)
    entered[device], exited[device] = enter_progress, exit_progress
    -- No write takes a step of both: their first steps differ, and so does every step before
    -- the ones they share.
    if enter ~= 0 then return 1 + enter end
    if exit ~= 0 then return 10 + exit end
    return 1
end

-- The id's two halves (low, high) come decoded from the header.
local function id_number(device, low)
    if device < 0x200000 then return device * 0x100000000 + low end
end

local function table_put(device, low, high, record)
    local key = id_number(device, low)
    if key and (pending[key] == nil or pending_high[key] == high) then
        if pending[key] == nil then tabled = tabled + 1 end
        pending[key], pending_high[key] = record, high
    else
        local text = format("%d %d %d", device, low, high)
        if pending_by_text[text] == nil then tabled = tabled + 1 end
        pending_by_text[text] = record
    end
end

local function table_take(device, low, high)
    local key = id_number(device, low)
    local record = key and pending[key]
    if record and pending_high[key] == high then
        pending[key], pending_high[key], tabled = nil, nil, tabled - 1
        return record
    end
    local text = format("%d %d %d", device, low, high)
    record = pending_by_text[text]
    if record then pending_by_text[text], tabled = nil, tabled - 1 end
    return record
end

-- A submission, which replaces any of the same id not completed. (The dissector does the
-- common case itself, and takes a completion's submission from the slot or the tables.)
local function remember(device, low, high, record)
    if slot_record and (slot_device ~= device or slot_low ~= low or slot_high ~= high) then
        table_put(slot_device, slot_low, slot_high, slot_record)
    end
    if tabled > 0 then table_take(device, low, high) end
    slot_device, slot_low, slot_high, slot_record = device, low, high, record
end

local function hex(raw, from, count)
    return format(string.rep("%02X", count), byte(raw, from, from + count - 1))
end

-- The start of the info column per named register and kind (key: register * 2, plus 1 for a
-- read). Unnamed registers are left out, so no capture makes it grow past the named ones.
local info_starts = {}
local function info_start(read, reg)
    local key = reg * 2 + (read and 1 or 0)
    local start = info_starts[key]
    if start then return start end
    local name = register_name(reg)
    start = format("%s %s (0x%04X)", read and "read" or "write", name, reg)
    if name ~= "unknown register" then info_starts[key] = start end
    return start
end

-- The info column of a record, from its register, kind and data (count bytes at DATA).
local function info_text(read, reg, raw, count, code)
    local info = info_starts[reg * 2 + (read and 1 or 0)] or info_start(read, reg)
    if count == 0 then return info end
    local first = byte(raw, DATA)
    if reg == 0xB500 and read then
        if count >= 5 then
            local product, version = byte(raw, DATA + 3, DATA + 4)
            info = info .. format(": %s, %s (product 0x%02X, version byte 0x%02X)",
                hex(raw, DATA, count), product_text(first, product, version), product, version)
        end
    elseif is_command(reg) and not read then
        info = info .. ": "
        if count >= 9 then
            local a0, a1, a2 = byte(raw, DATA, DATA + 2)
            info = info .. format("%s 0x%06X +%d", commands[byte(raw, DATA + 7)] or "unknown command",
                (a0 * 0x100 + a1) * 0x100 + a2, byte(raw, DATA + 6))
        end
    elseif is_status(reg) and read then
        info = info .. (first % 4 >= 2 and ": ready" or ": busy")
    elseif count == 1 then
        info = info .. format(" = 0x%02X", first)
        if code > 1 then
            info = info .. (code <= 10 and format(" [enter reset %d]", code - 1)
                or format(" [exit reset %d]", code - 10))
        end
    end
    return info
end

-- The fields of a record, in a tree that Wireshark shows or filters on.
local function add_fields(subtree, tvb, event, kind, reg, length, raw, count, code)
    subtree:add(f.direction, kind)
    subtree:add(f.stage, event == SUBMISSION and "submission" or "completion")
    if event == SUBMISSION then
        subtree:add(f.register, tvb(SETUP + 1, 4), reg)
        subtree:add_le(f.length, tvb(SETUP + 5, 2))
    else
        -- The setup packet travels with the submission, in another frame.
        subtree:add(f.register, reg)
        subtree:add(f.length, length)
        subtree:add_le(f.urb_status, tvb(STATUS - 1, 4))
    end
    local name, buffer = register_name(reg)
    subtree:add(f.register_name, name)
    if buffer then subtree:add(f.buffer, buffer) end
    if count == 0 then return end
    local data = tvb(DATA - 1, count)
    if reg == 0xB500 and kind == "read" then
        if count < 5 then return end
        local text, shown = product_text(byte(raw, DATA), byte(raw, DATA + 3), byte(raw, DATA + 4))
        subtree:add(f.identity_marker, data(0, 1))
        subtree:add(f.identity_product, data(3, 1))
        subtree:add(f.identity_product_text, data(0, 5), text)
        subtree:add(f.identity_version, data(4, 1), shown)
        subtree:add(f.identity_version_byte, data(4, 1))
    elseif is_command(reg) and kind == "write" then
        if count < 9 then return end
        subtree:add(f.cmd_address, data(0, 3))
        subtree:add(f.cmd_length, data(6, 1))
        subtree:add(f.cmd_code, data(7, 1))
    elseif is_status(reg) and kind == "read" then
        subtree:add(f.status, data(0, 1), byte(raw, DATA) % 4 >= 2 and "ready" or "busy")
    elseif count == 1 then
        subtree:add(f.value, data(0, 1))
        if code > 1 then
            subtree:add(f.reset_sequence, code <= 10 and "enter bootloader" or "exit bootloader")
            subtree:add(f.reset_step, code <= 10 and code - 1 or code - 10)
        end
    end
end

local handle  -- this dissector, which the tree says whether anything wants
-- Wireshark's objects find their methods and fields through a function, a call into Wireshark
-- of its own; the methods, the getters of the frame's number and columns and the setter of a
-- column are taken from the first frame's objects instead, where this Wireshark keeps them.
local bytes_raw = kept.raw
local tvb_raw, tree_referenced, frame_number, frame_columns, set_column

-- The getter of a field of a Wireshark object, or a function that reads the field.
local function getter(object, name)
    local meta = getmetatable(object)
    local getters = type(meta) == "table" and rawget(meta, "__getters")
    local get = type(getters) == "table" and rawget(getters, name)
    if type(get) == "function" then return get end
    return function(of) return of[name] end
end
local function setter(object)
    local meta = getmetatable(object)
    local set = type(meta) == "table" and rawget(meta, "__newindex")
    if type(set) == "function" then return set end
    return function(of, name, value) of[name] = value end
end

function proto.dissector(tvb, pinfo, tree)
    if tvb_raw == nil then
        tvb_raw, tree_referenced = tvb.raw, tree.referenced
        frame_number, frame_columns = getter(pinfo, "number"), getter(pinfo, "cols")
        set_column = setter(frame_columns(pinfo))
    end
    -- A frame seen before costs the look-up of what the first pass found, nothing more when
    -- that was nothing of ours, and no reading of the frame when its text is kept and nothing
    -- wants its fields.
    local number = frame_number(pinfo)
    local index, text, first_kept
    if number <= kept_frames then
        index, text, first_kept =
            byte(bytes_raw(kept, (number - 1) * FRAME_BYTES, FRAME_BYTES), 1, FRAME_BYTES)
    elseif number <= kept_frames + batch_frames then
        local at = (number - kept_frames - 1) * FRAME_BYTES
        index, text, first_kept = batch[at + 1], batch[at + 2], batch[at + 3]
    end
    if index == 0 then return end
    local seen, wanted = index ~= nil, nil
    if seen then
        first_seen_tree_wanted = nil
        wanted = tree_referenced(tree, handle)
        if not wanted and text ~= TEXT_NOT_KEPT then
            local failed = text >= TEXT_FAILED
            if failed then text = text - TEXT_FAILED end
            local info = info_cache[text == TEXT_BY_INDEX and index * 257
                or index * 257 + 1 + first_kept]
            if info then
                if failed then info = info .. " FAILED" end
                set_column(frame_columns(pinfo), "info", info)
                return
            end
        end
    end
    local raw = tvb_raw(tvb)
    local size = #raw
    -- The header up to the first data byte in one call: a call into the string library costs
    -- more than the values it returns.
    local i0, i1, i2, i3, h0, h1, h2, h3, event, transfer_type, _, device, bus_lo, bus_hi,
        setup_flag, _, _, _, _, _, _, _, _, _, _, _, _, _, s0, s1, s2, s3, _, _, _, _,
        c0, c1, c2, c3, request_type, request, value_lo, value_hi, index_lo, index_hi,
        length_lo, length_hi, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, first =
        byte(raw, URB_ID, DATA)
    if not seen and (size < 64 or transfer_type ~= CONTROL
            or (event ~= SUBMISSION and event ~= COMPLETION)) then
        keep(number, 0, 0, 0)
        return
    end
    local captured = ((c3 * 0x100 + c2) * 0x100 + c1) * 0x100 + c0
    if size < 64 + captured then captured = 0 end
    local record
    if not seen then
        -- The first pass, in capture order: pairs the record with its submission and follows
        -- the reset sequences. The common cases are written out here: a call costs as much.
        local dev = (bus_hi * 0x100 + bus_lo) * 0x100 + device
        local low = ((i3 * 0x100 + i2) * 0x100 + i1) * 0x100 + i0
        local high = ((h3 * 0x100 + h2) * 0x100 + h1) * 0x100 + h0
        if event == COMPLETION then
            if slot_record and slot_low == low and slot_device == dev and slot_high == high then
                record, slot_record = slot_record, nil
            elseif tabled > 0 then
                record = table_take(dev, low, high)
            end
        elseif setup_flag == 0 and ((request == 0x81 and request_type == 0xC0)
                or (request == 0x80 and request_type == 0x40)) then
            local reg = (value_hi * 0x100 + value_lo) * 0x10000 + index_hi * 0x100 + index_lo
            local code = 0
            if request == 0x80 then
                code = 1
                if captured == 1 then code = reset_step(dev, reg, first) end
            end
            record = (reg * 0x10000 + length_hi * 0x100 + length_lo) * 32 + code
            if slot_record then
                remember(dev, low, high, record)
            else
                if tabled > 0 then table_take(dev, low, high) end
                slot_device, slot_low, slot_high, slot_record = dev, low, high, record
            end
        end
        if record == nil then
            keep(number, 0, 0, 0)
            return
        end
        index = index_of[record] or index_for(number, record)
    else
        record = index == OVERFLOW and overflow[number] or records[index]
    end
    local code = record % 32
    local rest = (record - code) / 32
    local length = rest % 0x10000
    local reg = (rest - length) / 0x10000
    local read = code == 0
    -- Write data travels with the submission, read data with the completion.
    if read == (event ~= COMPLETION) then captured = 0 end
    local failed = event == COMPLETION and s0 + s1 + s2 + s3 ~= 0

    -- Most frames' text was made before, for a frame of the same record (and first byte).
    text = TEXT_NOT_KEPT
    if index ~= OVERFLOW then
        if captured == 0 then
            text = TEXT_BY_INDEX
        elseif captured == 1 or text_kind[index] == TEXT_BY_BYTE then
            text = TEXT_BY_FIRST_BYTE
        elseif text_kind[index] == TEXT_FIXED then
            text = TEXT_BY_INDEX
        end
    end
    if not seen then
        local kept_text, kept_first = text + (failed and TEXT_FAILED or 0), 0
        if text == TEXT_BY_FIRST_BYTE then kept_first = first end
        if batch_frames < BATCH_FRAMES and number == kept_frames + batch_frames + 1 then
            local at = batch_frames * FRAME_BYTES
            batch[at + 1], batch[at + 2], batch[at + 3] = index, kept_text, kept_first
            batch_frames = batch_frames + 1
        else
            keep(number, index, kept_text, kept_first)
        end
        if columns_unwanted == nil then
            -- Columns that Wireshark does not fill name themselves, in parentheses.
            columns_unwanted = tostring(frame_columns(pinfo).info) == "(info)"
        end
    end

    if seen or not columns_unwanted then
        local key = text == TEXT_BY_INDEX and index * 257
            or text == TEXT_BY_FIRST_BYTE and index * 257 + 1 + first or nil
        local info = key and info_cache[key]
        if not info then
            info = info_text(read, reg, raw, captured, code)
            if key then info_cache[key] = info end
        end
        if failed then info = info .. " FAILED" end
        set_column(frame_columns(pinfo), "info", info)
    end

    -- No tree, or one that shows and filters on nothing of ours (tshark's plain listing).
    if not seen then
        if first_seen_tree_wanted == nil then
            first_seen_tree_wanted = tree_referenced(tree, handle)
        end
        wanted = first_seen_tree_wanted
    end
    if not wanted then return end
    add_fields(tree:add(proto, tvb()), tvb, event, read and "read" or "write", reg, length, raw,
        captured, code)
end

handle = Dissector.get("korvan_isp")
register_postdissector(proto)
