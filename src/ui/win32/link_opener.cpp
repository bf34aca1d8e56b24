// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/link_opener.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "base/win32/wide_text.h"
#include "ui/safe_help_url.h"

namespace tavelin::ui::win32 {

LinkOpener ShellLinkOpener() {
    return [](const std::string& address) {
        if (!IsSafeHelpUrl(address)) return;
        const std::wstring wide = tavelin::win32::WideFromUtf8(address);
        // Whether the browser started is not looked at: the link turns visited either way.
        static_cast<void>(
            ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    };
}

}  // namespace tavelin::ui::win32
