// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "ui/win32/win32_window_services.h"

namespace tavelin::gui::win32 {

class MainDialog;

// The unattended demonstration behind --demo-script (screenshots): once the window shows,
// scan, choose each image in turn through "Browse" and update, then scan again; every box is
// answered with its default button after a short look. Prints "demo: done" at the end.
class DemoScript {
  public:
    static constexpr UINT kStartDelayMs = 500;
    static constexpr UINT kStepPauseMs = 300;
    static constexpr UINT kAnswerDelayMs = 700;
    // The flashed controller restarts into its new firmware before it can be listed again.
    static constexpr UINT kRestartWaitMs = 2500;

    DemoScript(MainDialog& window, std::vector<std::filesystem::path> images);
    // Makes `services` answer this script's boxes and file dialogs.
    void Answer(ui::win32::Win32WindowServices& services);
    // Runs the script from the window's own message loop, shortly after it has started.
    void Start();

  private:
    static void CALLBACK OnStartTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
    void Run();
    void Click(int id);
    static void Pause(UINT ms);

    MainDialog& m_window;
    std::vector<std::filesystem::path> m_images;
    std::optional<std::filesystem::path> m_nextFile;
};

}  // namespace tavelin::gui::win32
