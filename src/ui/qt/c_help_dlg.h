// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDialog>
#include <QString>
#include <string_view>

#include "ui/qt/link_opener.h"
#include "ui/ui_texts.h"

class QLabel;
class QPushButton;

namespace tavelin::ui::qt {

class CHyperlink;

// The help dialog: a centred lead-in line, the link to the manual-update help page, and
// "Close". Enter (unless the link has the focus), Escape, the close box and "Close" all end
// it the same way.
class CHelpDlg final : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kDefaultTip = kHelpDefaultLeadIn;
    static constexpr const char* kLinkText = kHelpLinkText;

    explicit CHelpDlg(QWidget* owner = nullptr, LinkOpener opener = DesktopLinkOpener());

    // Replaces the lead-in line; call before running the dialog.
    void SetTip(std::string_view tip);
    [[nodiscard]] const QString& Tip() const { return m_strTip; }

  private:
    void InitControls();
    void InitLink();
    void FitWidthToLink();

    CHyperlink* m_link;
    QLabel* m_staticTip;
    QString m_strTip = QString::fromUtf8(kDefaultTip);
    QPushButton* m_btnClose;
};

}  // namespace tavelin::ui::qt
