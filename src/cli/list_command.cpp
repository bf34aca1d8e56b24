// SPDX-License-Identifier: Apache-2.0
#include "cli/list_command.h"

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
    for (int position = 0; position < list.Count(); ++position) {
        const DeviceListEntry& entry = list.Entries()[static_cast<std::size_t>(position)];
        std::printf("%d  %-30s %s\n", position, entry.text.c_str(),
                    list.IdentityText(position).c_str());
    }
}

}  // namespace

CLI::App* ListCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("list", "Scan for controllers and list them");
    sub->add_flag("--json", m_json, "Print the list as JSON");
    return sub;
}

int ListCommand::Run(const GlobalOptions& options) {
    const std::unique_ptr<Session> session = Session::OpenOrReport(options);
    if (!session) return kExitUsage;
    const DeviceScan scan = ScanDevices(session->AppCtrl(), session->BLCtrl());
    if (m_json) {
        PrintJson(scan.list);
    } else {
        PrintText(scan.list);
    }
    const std::string hint = session->EmptyScanHint();
    if (scan.list.Count() == 0) {
        PrintError("no controller found." + (hint.empty() ? "" : " " + hint));
    } else if (!hint.empty()) {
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
