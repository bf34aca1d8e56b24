// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app/device_scan.h"
#include "app/image_check.h"
#include "app/update_run.h"
#include "cli/command.h"
#include "cli/event_printer.h"
#include "cli/session.h"
#include "cli/update_all.h"

namespace tavelin::cli {

// `update IMAGE`: scans, checks the image as "Browse" would, and reflashes the controller as
// "Start Update" would, reporting every log row, box and help dialog on the way.
class UpdateCommand final : public Command {
  public:
    CLI::App* Register(CLI::App& app) override;
    [[nodiscard]] int Run(const GlobalOptions& options) override;
    [[nodiscard]] bool OutputIsTheResult() const override { return false; }

  private:
    [[nodiscard]] std::optional<AcceptedImage> CheckAndConfirm(const DeviceList& list,
                                                               EventPrinter& printer);
    // false, with the candidates on stderr, when a relaxed version check could take any of
    // several controllers of the image's product and no --device names one.
    [[nodiscard]] bool TargetIsNamed(const DeviceList& list) const;
    [[nodiscard]] bool Confirm(const ImageCheck& check);
    [[nodiscard]] int RunUpdate(Session& session, const DeviceList& list, EventPrinter& printer,
                                const AcceptedImage& image);
    // Writes the backup the run read before its erase; false (said on stderr) when it could
    // not be written, so that the run erases nothing.
    [[nodiscard]] bool KeepBackup(FlashRange range, std::span<const std::uint8_t> bytes) const;

    std::string m_image;
    std::string m_device = "0";  // as given: a list position or a port
    int m_position = 0;          // the list position it names, once scanned
    CLI::Option* m_deviceOption = nullptr;
    bool m_yes = false;
    bool m_json = false;
    CheckOptions m_checkOptions;
    bool m_all = false;
    bool m_keepGoing = false;
    std::string m_backup;  // "" : no backup before the erase
    bool m_force = false;
};

}  // namespace tavelin::cli
