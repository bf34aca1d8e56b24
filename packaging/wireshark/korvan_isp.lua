-- SPDX-License-Identifier: Apache-2.0
-- Wireshark dissector for the vendor requests of KORVAN 9R31 controllers, as Tavelin's
-- captures (and usbmon captures of the same transfers) hold them: bRequest 0x80 writes and
-- 0x81 reads a register whose address travels in wValue (high half) and wIndex (low half).
-- It names the register, decodes command blocks and status bytes, and marks the steps of the
-- two reset sequences. Put it in Wireshark's Lua plugin folder (Help > About > Folders).
--
-- It reads the 64-byte usbmon header itself (link type 220), so it depends on no other
-- dissector's field names: the setup packet comes with the submission, read data with the
-- completion of the same URB id.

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

-- Per device (bus.device): the step of each reset sequence that the next write would take.
local progress = {}
-- Per URB id: the setup packet of its submission, for the completion that carries read data.
local submissions = {}
-- Per frame: the reset step found on the first pass, since later passes see frames out of order.
local steps = {}

local function reset_step(pinfo, device, reg, value)
    if steps[pinfo.number] ~= nil then return steps[pinfo.number] end
    local found = false
    local state = progress[device] or { enter = 0, exit = 0 }
    for name, sequence in pairs({ enter = enter_sequence, exit = exit_sequence }) do
        local want = sequence[state[name] + 1]
        if want and want[1] == reg and (want[2] == nil or want[2] == value) then
            state[name] = state[name] + 1
            found = { name, state[name] }
            if state[name] == #sequence then state[name] = 0 end
        elseif sequence[1][1] == reg and sequence[1][2] == value then
            state[name] = 1
            found = found or { name, 1 }
        else
            state[name] = 0
        end
    end
    progress[device] = state
    steps[pinfo.number] = found
    return found
end

local function add_identity(tree, data)
    if data:len() < 5 then return end
    tree:add(f.identity_marker, data(0, 1))
    tree:add(f.identity_product, data(3, 1))
    local version = data(4, 1):uint()
    tree:add(f.identity_version, data(4, 1),
        string.format("%d.%d", bit32.rshift(version, 4), bit32.band(version, 0x0F)))
end

local function add_command(tree, data)
    if data:len() < 9 then return end
    local code = data(7, 1):uint()
    tree:add(f.cmd_address, data(0, 3))
    tree:add(f.cmd_length, data(6, 1))
    tree:add(f.cmd_code, data(7, 1))
    return string.format("%s 0x%06X +%d", commands[code] or "unknown command",
        data(0, 3):uint(), data(6, 1):uint())
end

local function describe(tree, pinfo, device, kind, reg, data, completion)
    local name, buffer = register_name(reg)
    tree:add(f.register_name, name)
    if buffer then tree:add(f.buffer, buffer) end
    local info = string.format("%s %s (0x%04X)", kind, name, reg)
    if data == nil or data:len() == 0 then return info end
    if reg == 0xB500 and kind == "read" then
        add_identity(tree, data)
        if data:len() >= 5 then
            local version = data(4, 1):uint()
            info = info .. string.format(": %s, product 0x%02X, version %d.%d",
                tostring(data:bytes()), data(3, 1):uint(), bit32.rshift(version, 4),
                bit32.band(version, 0x0F))
        end
    elseif name:find("command") and kind == "write" then
        info = info .. ": " .. (add_command(tree, data) or "")
    elseif name:find("status") and kind == "read" then
        local ready = bit32.band(data(0, 1):uint(), 0x02) ~= 0
        tree:add(f.status, data(0, 1), ready and "ready" or "busy")
        info = info .. (ready and ": ready" or ": busy")
    elseif data:len() == 1 then
        tree:add(f.value, data(0, 1))
        info = info .. string.format(" = 0x%02X", data(0, 1):uint())
        if kind == "write" and not completion then
            local step = reset_step(pinfo, device, reg, data(0, 1):uint())
            if step then
                tree:add(f.reset_sequence, step[1] == "enter" and "enter bootloader" or "exit bootloader")
                tree:add(f.reset_step, step[2])
                info = info .. string.format(" [%s reset %d]", step[1], step[2])
            end
        end
    end
    return info
end

function proto.dissector(tvb, pinfo, tree)
    if tvb:len() < 64 then return end
    local event = tvb(8, 1):string()
    local xfer_type = tvb(9, 1):uint()
    if xfer_type ~= 2 or (event ~= "S" and event ~= "C") then return end
    local urb = tvb(0, 8):le_uint64():tonumber()
    local device = string.format("%d.%d", tvb(12, 2):le_uint(), tvb(11, 1):uint())
    local setup
    if event == "S" and tvb(14, 1):uint() == 0 then
        setup = tvb(40, 8)
        submissions[urb] = { setup:bytes() }
    elseif event == "C" and submissions[urb] then
        setup = ByteArray.tvb(submissions[urb][1], "setup")
        setup = setup(0, 8)
    end
    if setup == nil then return end
    local request = setup(1, 1):uint()
    local kind = kinds[request]
    if setup(0, 1):uint() ~= (request == 0x81 and 0xC0 or 0x40) or kind == nil then return end
    local reg = setup(2, 2):le_uint() * 0x10000 + setup(4, 2):le_uint()
    local captured = tvb(36, 4):le_uint()
    local data = nil
    if captured > 0 and tvb:len() >= 64 + captured then data = tvb(64, captured) end
    -- Write data travels with the submission, read data with the completion.
    if (kind == "write") == (event == "C") then data = nil end

    local subtree = tree:add(proto, tvb(), "KORVAN 9R31 ISP")
    subtree:add(f.direction, kind)
    subtree:add(f.stage, event == "S" and "submission" or "completion")
    subtree:add(f.register, setup(2, 4), reg)
    subtree:add_le(f.length, setup(6, 2))
    if event == "C" then subtree:add_le(f.urb_status, tvb(28, 4)) end
    local info = describe(subtree, pinfo, device, kind, reg, data, event == "C")
    if event == "C" and tvb(28, 4):le_int() ~= 0 then info = info .. " FAILED" end
    pinfo.cols.protocol = "KORVAN"
    pinfo.cols.info = info
end

register_postdissector(proto)
