// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/device_list.h"
#include "app/device_scan.h"
#include "app/dialog/dialog_controls.h"
#include "app/dialog/dialog_services.h"
#include "app/image_check.h"
#include "app/update_reporter.h"
#include "app/update_run.h"
#include "isp/usb_isp_ctrl.h"
#include "ui/message_box.h"
#include "ui/pumping_clock.h"

namespace tavelin {

// System-menu entry of the About box, and its command (low four bits zero, below 0xF000).
inline constexpr std::uint32_t kIdmAboutBox = 0x0010;
inline constexpr const char* kTextAboutMenu = "&About Tavelin...";
inline constexpr const char* kTextDefaultTitle = "Tavelin";

// The main window, written once against the window-toolkit layer: a backend creates the
// controls, calls OnInitDialog once they exist, and forwards each notification to its
// handler. Every handler runs to completion on the user-interface thread.
class CTavelinDlg final : private UpdateReporter {
  public:
    CTavelinDlg(const DialogControls& controls, const DialogServices& services);
    ~CTavelinDlg() override;
    CTavelinDlg(const CTavelinDlg&) = delete;
    CTavelinDlg& operator=(const CTavelinDlg&) = delete;

    // Title, first log row, controllers, initial control states. Always true.
    bool OnInitDialog();
    // True when the command was the About entry (handled; the box is not shown while an
    // update runs); otherwise the backend does its default handling.
    bool OnSysCommand(std::uint32_t nID, std::intptr_t lParam);

    void OnScanDevice();           // 1001 clicked
    void OnSelchangeDeviceList();  // 1002 selection changed by the user
    // 1003 clicked. The file dialog does not block the window: while it is open a scan or a
    // selection change may run, but no second file dialog, no drop and no update.
    void OnBrowse();
    void OnStartUpdate();  // 1004 clicked

    // A file dropped on the window: "Browse" with that file, without the file dialog. Only
    // .bin files, and only while "Browse" is enabled; false when the drop was not taken, and
    // a log row says why.
    bool OnDropFile(const std::filesystem::path& path);
    [[nodiscard]] bool CanAcceptDrop(const std::filesystem::path& path) const;

    // A close request (close box, Escape). Refused while an update runs, since a controller
    // cut off mid-flash may not start again: a notice that does not wait for an answer says
    // so. True lets the window close; an open file dialog is then cancelled and its choice
    // not checked.
    [[nodiscard]] bool OnClose();
    // A request from outside the window to end the program (a stop signal). Refused while an
    // update runs, with `refusal` as a log row; true lets the program end (an open file
    // dialog is cancelled as for OnClose).
    [[nodiscard]] bool OnStopRequest(std::string_view refusal);

    // Checks the file against the selected device; on false m_strCheckMsg holds the log text.
    [[nodiscard]] bool CheckBinFile(const std::filesystem::path& path);
    void UpdateAppDevice(int index);
    void UpdateBLDevice(int index);

    // "Tavelin" until OnInitDialog sets "<product name> <version>".
    [[nodiscard]] const std::string& WindowTitle() const { return m_strTitle; }
    [[nodiscard]] bool IsUpdating() const { return m_bUpdating; }
    // While the file dialog of "Browse" is open.
    [[nodiscard]] bool IsBrowsing() const { return m_bBrowsing; }

    // For tests and the backend.
    [[nodiscard]] UsbISPCtrl* AppCtrl() const { return m_pAppCtrl.get(); }
    [[nodiscard]] UsbISPCtrl* BLCtrl() const { return m_pBLCtrl.get(); }
    [[nodiscard]] const std::optional<std::filesystem::path>& BinPath() const {
        return m_pszBinPath;
    }
    [[nodiscard]] const std::string& CheckMsg() const { return m_strCheckMsg; }
    [[nodiscard]] const std::string& BinName() const { return m_strBinName; }
    [[nodiscard]] const ui::XMsgBoxParams& TipsParams() const { return m_xmbTips; }
    [[nodiscard]] const ui::XMsgBoxParams& WarningParams() const { return m_xmbWarning; }

  private:
    // UpdateReporter: where the update run reports.
    void AddLog(int level, std::string_view text) override;
    void ShowHelp(std::string_view leadIn) override;
    void ShowSuccess(std::string_view text) override;

    void ClearSelectionDependents();
    void FillDeviceList(const DeviceScan& scan);
    [[nodiscard]] bool LogUsbUnreachable();
    void LogPermissionHint();
    void LogDropRefusal(const std::filesystem::path& path);
    void ForgetImage();
    void AbandonBrowse();
    void SelectImage(const std::filesystem::path& path);
    void RestoreBrowse();
    void AcceptImage(const std::filesystem::path& path);
    [[nodiscard]] ImageCheck CheckSelected(const std::filesystem::path& path) const;
    [[nodiscard]] bool Confirm(const ImageCheck& check);
    void ShowWarning(std::string_view text);
    void DisableForRun();
    void RunUpdate(DeviceKind kind, int index);

    ui::MessageLog& m_listMsg;
    ui::Button& m_btnScanDevice;
    ui::ComboBox& m_comboDevice;
    ui::Button& m_btnBrowse;
    ui::Button& m_btnStartUpdate;
    ui::EditBox& m_editBinPath;
    ui::EditBox& m_editFwVersion;
    ProgressBar& m_progress;
    ui::ComboBox& m_comboBuiltinBin;

    DialogServices m_services;
    // Waits of a run pump window messages, so the window repaints and a close request can
    // be answered; scans keep the plain blocking wait.
    ui::PumpingClock m_clock;

    std::unique_ptr<UsbISPCtrl> m_pAppCtrl;
    std::unique_ptr<UsbISPCtrl> m_pBLCtrl;
    std::optional<std::filesystem::path> m_pszBinPath;
    std::optional<AcceptedImage> m_acceptedImage;
    DeviceList m_deviceList;
    std::string m_strCheckMsg;
    std::string m_strBinName;
    std::string m_strTitle = kTextDefaultTitle;
    ui::XMsgBoxParams m_xmbTips;
    ui::XMsgBoxParams m_xmbWarning;
    bool m_bUpdating = false;
    bool m_bBrowsing = false;
    // The window is going while the file dialog was open: its choice is not checked.
    bool m_bBrowseAbandoned = false;
};

}  // namespace tavelin
