// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "ui/window_services.h"

namespace tavelin::ui::win32 {

// Lets the user pick one existing file; nullopt when cancelled or when no dialog could open.
// Injected so tests never open the system's dialog.
using FileOpenChooser = std::function<std::optional<std::filesystem::path>(const FileOpenRequest&)>;

// The system's file-open dialog (the Common Item Dialog) without an owner, so no window is
// disabled while it is open: the request's title, its filters with the first selected,
// starting in its folder.
[[nodiscard]] FileOpenChooser CommonItemFileOpenChooser();
// Closes the dialog that chooser has open on this thread, as if cancelled; nothing when
// none is open.
void CancelCommonItemFileOpen();

}  // namespace tavelin::ui::win32
