// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/message_box.h"

namespace tavelin::ui {

struct FileFilter {
    std::string name;     // "Bin Files"
    std::string pattern;  // "*.bin"
};

struct FileOpenRequest {
    std::string title;
    std::vector<FileFilter> filters;  // the first is selected
    std::filesystem::path startFolder;
};

// The boxes and dialogs the main dialog opens, all modal to it but the notice and the file
// dialog; each but the notice returns when closed.
class WindowServices {
  public:
    virtual ~WindowServices() = default;
    // The number of the button that closed the box (custom buttons from 23).
    virtual int XMessageBox(std::string_view text, std::string_view caption, std::uint32_t style,
                            const XMsgBoxParams& params) = 0;
    // Without an owner: the main window takes input while it is open. Returns once it has
    // closed; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> ShowFileOpenDialog(
        const FileOpenRequest& request) = 0;
    // Closes the open file dialog as if the user had cancelled it (its ShowFileOpenDialog
    // then returns nullopt); nothing when none is open.
    virtual void CancelFileDialog() = 0;
    // The help dialog with its lead-in line.
    virtual void ShowHelpDialog(std::string_view leadIn) = 0;
    virtual void ShowAboutBox() = 0;
    // A box that does not wait to be closed: returns at once, so it may be shown while an
    // update runs without holding the update up.
    virtual void ShowNotice(std::string_view text, std::string_view caption, std::uint32_t style,
                            const XMsgBoxParams& params) = 0;
};

}  // namespace tavelin::ui
