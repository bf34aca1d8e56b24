// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tavelin::dialog_geometry::templates {

// The geometry of the dialog templates in src/win32res/tavelin.rc, in dialog units: what the
// main dialog's layout places for both windows, and what the Qt dialogs are drawn from. A
// test holds this table and the .rc to each other, control by control and in the .rc's order.
struct DuRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    [[nodiscard]] constexpr int Right() const { return x + width; }
    [[nodiscard]] constexpr int Bottom() const { return y + height; }
    constexpr bool operator==(const DuRect&) const = default;
};

struct Control {
    std::string_view id;    // as the .rc names it; "-1" for a static without one
    std::string_view text;  // its text in the template; "" for none
    DuRect rect;
};

struct Template {
    std::string_view id;
    DuRect rect;
    std::span<const Control> controls;
};

// IDD_TAVELIN_DIALOG (102): the main dialog. A combo box's height is that of its dropped-down
// list; the closed box is as high as an edit field.
namespace main_dialog {
inline constexpr Control kOk{"IDOK", "OK", {321, 58, 25, 7}};
inline constexpr Control kCancel{"IDCANCEL", "Cancel", {321, 197, 25, 7}};
inline constexpr Control kMsgList{"IDC_MSG_LIST", "", {7, 79, 343, 118}};
inline constexpr Control kScanDevice{"IDC_SCAN_DEVICE", "Scan Device", {7, 7, 65, 10}};
inline constexpr Control kDeviceList{"IDC_DEVICE_LIST", "", {88, 22, 260, 30}};
inline constexpr Control kBrowse{"IDC_BROWSE", "Browse", {7, 51, 65, 10}};
inline constexpr Control kStartUpdate{"IDC_START_UPDATE", "Start Update", {7, 65, 65, 10}};
inline constexpr Control kDeviceListLabel{"-1", "Device List:", {7, 24, 75, 8}};
inline constexpr Control kFwVersionLabel{"-1", "Device fw version:", {7, 36, 76, 8}};
inline constexpr Control kBinPathLabel{"-1", "Bin File Path:", {88, 52, 21, 8}};
inline constexpr Control kBinPath{"IDC_BIN_PATH", "", {105, 51, 243, 12}};
inline constexpr Control kFwVersion{"IDC_FW_VERSION", "", {88, 35, 260, 12}};
inline constexpr Control kProgress{"IDC_PROGRESS", "", {7, 197, 343, 7}};
inline constexpr Control kBuiltinBin{"IDC_BUILTIN_BIN", "", {186, 7, 16, 30}};
inline constexpr std::array kControls{
    kOk,      kCancel,      kMsgList,         kScanDevice,     kDeviceList,
    kBrowse,  kStartUpdate, kDeviceListLabel, kFwVersionLabel, kBinPathLabel,
    kBinPath, kFwVersion,   kProgress,        kBuiltinBin};
inline constexpr Template kTemplate{"IDD_TAVELIN_DIALOG", {0, 0, 355, 211}, kControls};
// The closed combo boxes and the edit fields.
inline constexpr int kFieldHeight = 12;
}  // namespace main_dialog

// IDD_HELP_DIALOG (135): the help dialog. OK and Cancel stay hidden; "Close" ends it.
namespace help_dialog {
inline constexpr Control kOk{"IDOK", "Close", {129, 69, 50, 14}};
inline constexpr Control kCancel{"IDCANCEL", "取消", {75, 69, 50, 14}};
inline constexpr Control kLink{"IDC_HELP_LINK", "MfcLink1", {7, 31, 361, 18}};
inline constexpr Control kTip{"IDC_HELP_TIP", "Static", {7, 7, 361, 22}};
inline constexpr Control kClose{"IDC_HELP_CLOSE", "Close", {318, 54, 50, 29}};
inline constexpr std::array kControls{kOk, kCancel, kLink, kTip, kClose};
inline constexpr Template kTemplate{"IDD_HELP_DIALOG", {0, 0, 375, 90}, kControls};
}  // namespace help_dialog

}  // namespace tavelin::dialog_geometry::templates
