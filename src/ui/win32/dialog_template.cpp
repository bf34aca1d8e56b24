// SPDX-License-Identifier: Apache-2.0
#include "ui/win32/dialog_template.h"

namespace tavelin::ui::win32 {

namespace {

// DLGTEMPLATEEX header: dlgVer 1, then the signature that marks the extended layout.
constexpr WORD kTemplateVersion = 1;
constexpr WORD kExtendedSignature = 0xFFFF;
constexpr WORD kOrdinalMarker = 0xFFFF;
// Position of cDlgItems: dlgVer, signature, helpID (2), exStyle (2), style (2).
constexpr std::size_t kCountIndex = 8;

}  // namespace

DialogTemplate::DialogTemplate(DWORD style, std::wstring_view title) {
    m_words = {kTemplateVersion, kExtendedSignature};
    PushDword(0);  // help context
    PushDword(0);  // extended style
    PushDword(style);
    m_words.push_back(0);                 // item count, set by Add
    m_words.insert(m_words.end(), 4, 0);  // x, y, cx, cy
    m_words.push_back(0);                 // no menu
    m_words.push_back(0);                 // the system's dialog class
    PushText(title);
}

void DialogTemplate::Add(const DialogItem& item) {
    AlignToDword();
    PushDword(0);  // help context
    PushDword(0);  // extended style
    PushDword(item.style | WS_CHILD | WS_VISIBLE);
    m_words.insert(m_words.end(), 4, 0);  // x, y, cx, cy
    PushDword(item.id);
    m_words.push_back(kOrdinalMarker);
    m_words.push_back(item.classOrdinal);
    PushText(item.text);
    m_words.push_back(0);  // no creation data
    m_words[kCountIndex] = ++m_count;
}

const DLGTEMPLATE* DialogTemplate::Get() const {
    return reinterpret_cast<const DLGTEMPLATE*>(m_words.data());
}

void DialogTemplate::PushDword(DWORD value) {
    m_words.push_back(LOWORD(value));
    m_words.push_back(HIWORD(value));
}

void DialogTemplate::PushText(std::wstring_view text) {
    for (const wchar_t c : text) m_words.push_back(static_cast<WORD>(c));
    m_words.push_back(0);
}

void DialogTemplate::AlignToDword() {
    if (m_words.size() % 2 != 0) m_words.push_back(0);
}

}  // namespace tavelin::ui::win32
