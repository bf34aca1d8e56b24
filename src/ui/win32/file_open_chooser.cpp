// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/file_open_chooser.h"

#include <objbase.h>
#include <shobjidl.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/win32/wide_text.h"

namespace tavelin::ui::win32 {

namespace {

struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, ComRelease>;

// COM for this thread for one dialog; balanced only when this call started it.
class ComApartment {
  public:
    ComApartment()
        : m_started(SUCCEEDED(
              ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (m_started) ::CoUninitialize();
    }

  private:
    bool m_started;
};

struct WideFilters {
    std::vector<std::wstring> texts;  // name, pattern, name, pattern, ...
    std::vector<COMDLG_FILTERSPEC> specs;
};

WideFilters ToWide(const std::vector<FileFilter>& filters) {
    WideFilters wide;
    for (const FileFilter& filter : filters) {
        wide.texts.push_back(tavelin::win32::WideFromUtf8(filter.name));
        wide.texts.push_back(tavelin::win32::WideFromUtf8(filter.pattern));
    }
    for (std::size_t i = 0; i < wide.texts.size(); i += 2)
        wide.specs.push_back({wide.texts[i].c_str(), wide.texts[i + 1].c_str()});
    return wide;
}

void StartIn(IFileOpenDialog& dialog, const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return;
    IShellItem* raw = nullptr;
    if (FAILED(
            ::SHCreateItemFromParsingName(absolute.wstring().c_str(), nullptr, IID_PPV_ARGS(&raw))))
        return;
    const ComPtr<IShellItem> item(raw);
    static_cast<void>(dialog.SetFolder(item.get()));
}

bool Configure(IFileOpenDialog& dialog, const FileOpenRequest& request) {
    const WideFilters filters = ToWide(request.filters);
    const std::wstring title = tavelin::win32::WideFromUtf8(request.title);
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog.GetOptions(&options))) return false;
    options |= FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM;
    if (FAILED(dialog.SetOptions(options)) || FAILED(dialog.SetTitle(title.c_str()))) return false;
    if (!filters.specs.empty()) {
        const UINT count = static_cast<UINT>(filters.specs.size());
        if (FAILED(dialog.SetFileTypes(count, filters.specs.data()))) return false;
        if (FAILED(dialog.SetFileTypeIndex(1))) return false;  // one-based: the first filter
    }
    StartIn(dialog, request.startFolder);
    return true;
}

std::optional<std::filesystem::path> ChosenPath(IFileOpenDialog& dialog) {
    IShellItem* raw = nullptr;
    if (FAILED(dialog.GetResult(&raw))) return std::nullopt;
    const ComPtr<IShellItem> item(raw);
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
    std::filesystem::path chosen(path);
    ::CoTaskMemFree(path);
    return chosen;
}

// The dialog inside Show() on this thread, for CancelCommonItemFileOpen.
thread_local IFileOpenDialog* t_shown = nullptr;

class ShownDialog {
  public:
    explicit ShownDialog(IFileOpenDialog& dialog) { t_shown = &dialog; }
    ShownDialog(const ShownDialog&) = delete;
    ShownDialog& operator=(const ShownDialog&) = delete;
    ~ShownDialog() { t_shown = nullptr; }
};

HWND ShownDialogWindow() {
    IOleWindow* raw = nullptr;
    if (t_shown == nullptr || FAILED(t_shown->QueryInterface(IID_PPV_ARGS(&raw)))) return nullptr;
    const ComPtr<IOleWindow> window(raw);
    HWND handle = nullptr;
    return SUCCEEDED(window->GetWindow(&handle)) ? handle : nullptr;
}

// A dialog of its own, owned by no other window: the main window is one; the boxes the file
// dialog opens, owned by it, are not.
bool IsUnownedDialog(HWND window) {
    constexpr ULONG_PTR kDialogClassAtom = 32770;  // "#32770"
    return ::GetClassLongPtrW(window, GCW_ATOM) == kDialogClassAtom &&
           ::GetWindow(window, GW_OWNER) == nullptr;
}

// Show() runs the file dialog's own message loop, which lets no other dialog see its
// keyboard messages: in the main window, usable meanwhile, Tab, Enter and Escape would do
// nothing. While that loop runs, keyboard messages for another unowned dialog go through
// that dialog's IsDialogMessage, as its own loop would send them.
LRESULT CALLBACK ServeOtherDialogs(int code, WPARAM removal, LPARAM data) {
    auto* message = reinterpret_cast<MSG*>(data);
    if (code == HC_ACTION && removal == PM_REMOVE && message->message >= WM_KEYFIRST &&
        message->message <= WM_KEYLAST && message->hwnd != nullptr) {
        HWND root = ::GetAncestor(message->hwnd, GA_ROOT);
        HWND fileDialog = ShownDialogWindow();
        if (fileDialog != nullptr && root != fileDialog && IsUnownedDialog(root) &&
            ::IsDialogMessageW(root, message))
            message->message = WM_NULL;
    }
    return ::CallNextHookEx(nullptr, code, removal, data);
}

class KeyboardForOtherDialogs {
  public:
    KeyboardForOtherDialogs()
        : m_hook(::SetWindowsHookExW(WH_GETMESSAGE, &ServeOtherDialogs, nullptr,
                                     ::GetCurrentThreadId())) {}
    KeyboardForOtherDialogs(const KeyboardForOtherDialogs&) = delete;
    KeyboardForOtherDialogs& operator=(const KeyboardForOtherDialogs&) = delete;
    ~KeyboardForOtherDialogs() {
        if (m_hook != nullptr) ::UnhookWindowsHookEx(m_hook);
    }

  private:
    HHOOK m_hook;
};

std::optional<std::filesystem::path> ChooseFile(const FileOpenRequest& request) {
    const ComApartment apartment;
    IFileOpenDialog* raw = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&raw))))
        return std::nullopt;
    const ComPtr<IFileOpenDialog> dialog(raw);
    if (!Configure(*dialog, request)) return std::nullopt;
    // Cancelling answers ERROR_CANCELLED; every failure reads as no choice.
    HRESULT shown = E_FAIL;
    {
        const ShownDialog current(*dialog);
        const KeyboardForOtherDialogs keyboard;
        shown = dialog->Show(nullptr);
    }
    if (FAILED(shown)) return std::nullopt;
    return ChosenPath(*dialog);
}

}  // namespace

FileOpenChooser CommonItemFileOpenChooser() {
    return &ChooseFile;
}

void CancelCommonItemFileOpen() {
    if (t_shown != nullptr) static_cast<void>(t_shown->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED)));
}

}  // namespace tavelin::ui::win32
