// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <functional>

namespace tavelin::ui::win32 {

enum class DialogKind { MessageBox, Notice, Help, About };

// Called once a dialog has set itself up (at WM_INITDIALOG), with its window; lets a test
// inspect the real dialog and answer it with real messages.
using DialogShownHook = std::function<void(HWND dialog, DialogKind kind)>;

}  // namespace tavelin::ui::win32
