// SPDX-License-Identifier: Apache-2.0
#include "cli/list_command.h"

#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/device_scan.h"
#include "cli/cli_constants.h"
#include "cli/device_choice.h"
#include "cli/event_printer.h"
#include "cli/session.h"

namespace tavelin::cli {
namespace {

nlohmann::ordered_json DeviceJson(const DeviceList& list, int position) {
    const DeviceListEntry& entry = list.Entries()[static_cast<std::size_t>(position)];
    const bool application = entry.kind == DeviceKind::Application;
    return {
        {"position", position},
        {"kind", application ? "application" : "bootloader"},
        {"name", entry.text},
        {"identity", application ? nlohmann::ordered_json(list.IdentityText(position)) : nullptr}};
}

void PrintJson(const DeviceList& list) {
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (int position = 0; position < list.Count(); ++position) {
        devices.push_back(DeviceJson(list, position));
    }
    std::printf("%s\n", JsonLine({{"devices", devices}}).c_str());
}

void PrintText(const DeviceList& list) {
    for (int position = 0; position < list.Count(); ++position)
        std::printf("%s\n", ListLine(list, position).c_str());
}

// A controller whose identity names no supported product is left out of the list, as the
// window leaves it out; it must not go unmentioned, or it would look unplugged.
void ReportSkippedControllers(UsbISPCtrl& appCtrl) {
    appCtrl.m_onUnsupported = [](const IdentityBlock& block) {
        PrintError("not listed: a controller running its application reports the identity " +
                   FormatIdentityBytes(block) + ", which names no product this tool supports.");
    };
}

}  // namespace

std::string ListLine(const DeviceList& list, int position) {
    const DeviceListEntry& entry = list.Entries()[static_cast<std::size_t>(position)];
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(), "%d  %-30s %s", position, entry.text.c_str(),
                  list.IdentityText(position).c_str());
    return text.data();
}

CLI::App* ListCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("list", "Scan for controllers and list them");
    sub->add_flag("--json", m_json, "Print the list as JSON");
    return sub;
}

int ListCommand::Run(const GlobalOptions& options) {
    const std::unique_ptr<Session> session = Session::OpenOrReport(options);
    if (!session) return kExitUsage;
    ReportSkippedControllers(session->AppCtrl());
    const DeviceScan scan = ScanDevices(session->AppCtrl(), session->BLCtrl());
    if (m_json) {
        PrintJson(scan.list);
    } else {
        PrintText(scan.list);
    }
    if (scan.list.Count() == 0) {
        const std::string hint = session->EmptyScanHint();
        PrintError("no controller found." + (hint.empty() ? "" : " " + hint));
    } else if (const std::string hint = session->MissingDevicesHint(); !hint.empty()) {
        PrintError(hint);  // some controllers may be missing from the list
    }
    if (scan.list.BootloaderCount() >= 2) {
        PrintError(
            "several controllers wait in their bootloader; leave only one connected to "
            "update it.");
    }
    return session->Finish(kExitSuccess);
}

}  // namespace tavelin::cli
