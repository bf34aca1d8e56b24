// SPDX-License-Identifier: Apache-2.0
#include "ui/x_message_box_buttons.h"

#include <algorithm>
#include <string_view>

namespace tavelin::ui {

namespace {

constexpr std::uint32_t kMbTypeMask = 0x0000000F;
constexpr std::uint32_t kMbIconMask = 0x000000F0;
constexpr std::uint32_t kMbDefMask = 0x00000F00;
constexpr int kMbDefShift = 8;

enum MbType : std::uint32_t {
    kOkCancel = 1,
    kAbortRetryIgnore = 2,
    kYesNoCancel = 3,
    kYesNo = 4,
    kRetryCancel = 5,
};

enum MbResult : int { kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

std::vector<XmbButton> StandardButtons(std::uint32_t type) {
    switch (type) {
        case kOkCancel:
            return {{"OK", kIdOk}, {"Cancel", kIdCancel}};
        case kAbortRetryIgnore:
            return {{"&Abort", kAbort}, {"&Retry", kRetry}, {"&Ignore", kIgnore}};
        case kYesNoCancel:
            return {{"&Yes", kYes}, {"&No", kNo}, {"Cancel", kIdCancel}};
        case kYesNo:
            return {{"&Yes", kYes}, {"&No", kNo}};
        case kRetryCancel:
            return {{"&Retry", kRetry}, {"Cancel", kIdCancel}};
        default:
            return {{"OK", kIdOk}};
    }
}

std::vector<XmbButton> CustomButtons(std::string_view captions) {
    std::vector<XmbButton> buttons;
    while (buttons.size() < kXmbMaxCustomButtons) {
        const std::size_t end = captions.find('\n');
        const int id = kFirstCustomButton + static_cast<int>(buttons.size());
        buttons.push_back({std::string(captions.substr(0, end)), id});
        if (end == std::string_view::npos) break;
        captions.remove_prefix(end + 1);
    }
    return buttons;
}

}  // namespace

std::vector<XmbButton> XmbButtonsFor(std::uint32_t style, const XMsgBoxParams& params) {
    if (params.customButtons.empty()) return StandardButtons(style & kMbTypeMask);
    return CustomButtons(params.customButtons);
}

std::size_t XmbDefaultButtonIndex(std::uint32_t style, std::size_t count) {
    const std::size_t wanted = (style & kMbDefMask) >> kMbDefShift;
    return std::min(wanted, count - 1);
}

int XmbEscapeResult(const std::vector<XmbButton>& buttons) {
    const bool onlyOk = buttons.size() == 1 && buttons.front().id == kIdOk;
    return onlyOk ? kIdOk : kIdCancel;
}

XmbIcon XmbIconFor(std::uint32_t style) {
    switch (style & kMbIconMask) {
        case 0x10:
            return XmbIcon::Stop;
        case 0x20:
            return XmbIcon::Question;
        case 0x30:
            return XmbIcon::Exclamation;
        case 0x40:
            return XmbIcon::Information;
        default:
            return XmbIcon::None;
    }
}

}  // namespace tavelin::ui
