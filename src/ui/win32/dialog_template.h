// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace tavelin::ui::win32 {

// Predefined control classes a template names by ordinal.
inline constexpr WORD kButtonClass = 0x0080;
inline constexpr WORD kStaticClass = 0x0082;

struct DialogItem {
    WORD classOrdinal;
    std::wstring_view text;
    DWORD style;  // WS_CHILD and WS_VISIBLE are added
    WORD id;
};

// An extended dialog template built in memory, for dialogs whose controls are known only at
// run time. Every position and size is zero: the dialog lays itself out in pixels when it
// opens, once it can measure its texts in its real font.
class DialogTemplate {
  public:
    DialogTemplate(DWORD style, std::wstring_view title);

    void Add(const DialogItem& item);
    // Valid until the next Add or the end of this object.
    [[nodiscard]] const DLGTEMPLATE* Get() const;

  private:
    void PushDword(DWORD value);
    void PushText(std::wstring_view text);
    void AlignToDword();

    std::vector<WORD> m_words;
    WORD m_count = 0;
};

}  // namespace tavelin::ui::win32
