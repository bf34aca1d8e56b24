// SPDX-License-Identifier: Apache-2.0
#include "cli/list_command.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/device_scan.h"
#include "cli/cli_constants.h"
#include "cli/device_choice.h"
#include "cli/json_line.h"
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
        {"identity", application ? nlohmann::ordered_json(list.IdentityText(position)) : nullptr},
        {"port", entry.port.empty() ? nlohmann::ordered_json(nullptr)
                                    : nlohmann::ordered_json(entry.port)}};
}

void PrintJson(const DeviceList& list) {
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (int position = 0; position < list.Count(); ++position) {
        devices.push_back(DeviceJson(list, position));
    }
    PrintJsonLine("devices", {{"devices", devices}});
}

void PrintText(const DeviceList& list) {
    for (int position = 0; position < list.Count(); ++position)
        std::printf("%s\n", ListLine(list, position).c_str());
}

// A controller whose identity names no supported product is left out of the list, as the
// window leaves it out; so is one that cannot be opened. Neither must go unmentioned, or it
// would look unplugged. The bootloader scan retries, so a held device is said once.
class SkippedControllers {
  public:
    SkippedControllers(UsbISPCtrl& appCtrl, UsbISPCtrl& blCtrl) {
        appCtrl.m_onUnsupported = [](const IdentityBlock& block) {
            PrintError("not listed: a controller running its application reports the identity " +
                       FormatIdentityBytes(block) + ", which names no product this tool supports.");
        };
        appCtrl.m_onNotOpened = [this](const std::string& port) {
            Note(NotOpenedText("running its application", port));
        };
        blCtrl.m_onNotOpened = [this](const std::string& port) {
            Note(NotOpenedText("waiting in its bootloader", port));
        };
    }
    void Print() const {
        for (const std::string& line : m_notOpened) PrintError(line);
    }

  private:
    void Note(std::string line) {
        if (std::find(m_notOpened.begin(), m_notOpened.end(), line) == m_notOpened.end())
            m_notOpened.push_back(std::move(line));
    }
    std::vector<std::string> m_notOpened;
};

}  // namespace

std::string ListLine(const DeviceList& list, int position) {
    const DeviceListEntry& entry = list.Entries()[static_cast<std::size_t>(position)];
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), "%d  %-30s %-23s%s", position, entry.text.c_str(),
                  list.IdentityText(position).c_str(), PortText(entry.port).c_str());
    std::string line = text.data();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string PortText(const std::string& port) {
    return port.empty() ? "" : "port " + port;
}

std::string NotOpenedText(const char* state, const std::string& port) {
    return "not listed: a controller " + std::string(state) +
           (port.empty() ? "" : " on port " + port) +
           " could not be opened (in use by another program?).";
}

CLI::App* ListCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("list", "Scan for controllers and list them");
    sub->add_flag("--json", m_json, "Print the list as JSON");
    return sub;
}

int ListCommand::Run(const GlobalOptions& options) {
    int openFailure = kExitUsage;
    const std::unique_ptr<Session> session = Session::OpenOrReport(options, openFailure);
    if (!session) return openFailure;
    SkippedControllers skipped(session->AppCtrl(), session->BLCtrl());
    const DeviceScan scan = ScanDevices(session->AppCtrl(), session->BLCtrl());
    skipped.Print();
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
        PrintError(scan.list.BootloaderPortsKnown()
                       ? "several controllers wait in their bootloader; name the one to update "
                         "with --device PORT."
                       : "several controllers wait in their bootloader; leave only one "
                         "connected to update it.");
    }
    // Nothing found is "no such device" as for check and update, so a script can tell an
    // empty bus from a listed one by the exit code alone; the list (or []) is still printed.
    return session->Finish(scan.list.Count() == 0 ? kExitNoSuchDevice : kExitSuccess);
}

}  // namespace tavelin::cli
