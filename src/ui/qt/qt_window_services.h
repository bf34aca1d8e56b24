// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QPointer>

#include "ui/qt/link_opener.h"
#include "ui/window_services.h"

class QFileDialog;
class QWidget;

namespace tavelin::ui::qt {

class XMessageBoxDialog;

// The boxes and dialogs as Qt dialogs, each modal to the owner window but the notice and the
// file dialog, which has no owner.
class QtWindowServices final : public WindowServices {
  public:
    explicit QtWindowServices(QWidget* owner = nullptr, LinkOpener opener = DesktopLinkOpener());

    void SetOwner(QWidget* owner) { m_owner = owner; }

    int XMessageBox(std::string_view text, std::string_view caption, std::uint32_t style,
                    const XMsgBoxParams& params) override;
    std::optional<std::filesystem::path> ShowFileOpenDialog(
        const FileOpenRequest& request) override;
    void CancelFileDialog() override;
    void ShowHelpDialog(std::string_view leadIn) override;
    void ShowAboutBox() override;
    // One notice at a time: a second one replaces the text of the one still open.
    void ShowNotice(std::string_view text, std::string_view caption, std::uint32_t style,
                    const XMsgBoxParams& params) override;

  private:
    QWidget* m_owner;
    QPointer<XMessageBoxDialog> m_notice;
    QPointer<QFileDialog> m_fileDialog;  // while ShowFileOpenDialog runs
    LinkOpener m_opener;
};

}  // namespace tavelin::ui::qt
