// SPDX-License-Identifier: Apache-2.0
// What the services add around the dialogs: the file dialog seam.
#include "ui/win32/win32_window_services.h"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

namespace tavelin::ui::win32 {
namespace {

TEST(Win32WindowServices, FileOpenGoesToTheChooser) {
    FileOpenRequest seen;
    Win32WindowServices services(
        [&](const FileOpenRequest& request) -> std::optional<std::filesystem::path> {
            seen = request;
            return std::filesystem::path(L"C:\\fw\\Tern 1.3.bin");
        },
        nullptr);
    const FileOpenRequest request{
        "Please Select 1 Bin File.", {{"Bin Files", "*.bin"}, {"All Files", "*.*"}}, "C:\\fw"};
    EXPECT_EQ(services.ShowFileOpenDialog(request), std::filesystem::path(L"C:\\fw\\Tern 1.3.bin"));
    EXPECT_EQ(seen.title, request.title);
    EXPECT_EQ(seen.filters.size(), 2u);

    Win32WindowServices withoutChooser(nullptr, nullptr);
    EXPECT_EQ(withoutChooser.ShowFileOpenDialog(request), std::nullopt);
}

}  // namespace
}  // namespace tavelin::ui::win32
