// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "gui/demo_steps.h"
#include "ui/win32/win32_window_services.h"

namespace tavelin::gui::win32 {

class MainDialog;

// The Win32 side of the demonstration (gui/demo_steps.h): clicks the template's buttons,
// answers the file dialog with the script's image and every other box with its default
// button after a short look.
class DemoScript final : private DemoActions {
  public:
    DemoScript(MainDialog& window, std::vector<std::filesystem::path> images);
    // Makes `services` answer this script's boxes and file dialogs.
    void Answer(ui::win32::Win32WindowServices& services);
    // Runs the script from the window's own message loop, kDemoStartDelayMs after it started.
    void Start();

  private:
    static void CALLBACK OnStartTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
    void Click(DemoButton button) override;
    void AnswerNextFile(const std::filesystem::path& file) override;
    void Pause(int ms) override;
    void Print(std::string_view text) override;

    MainDialog& m_window;
    std::vector<std::filesystem::path> m_images;
    std::optional<std::filesystem::path> m_nextFile;
};

}  // namespace tavelin::gui::win32
