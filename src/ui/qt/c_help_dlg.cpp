// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/c_help_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "dialog_geometry/dialog_templates.h"
#include "ui/help_url.h"
#include "ui/message_box.h"
#include "ui/qt/c_hyperlink.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/kai_font.h"

namespace tavelin::ui::qt {

namespace {

// The template's geometry, in dialog units of the shell dialog font; the link keeps the
// template's left margin on its right too.
namespace Help = dialog_geometry::templates::help_dialog;
constexpr int kMarginDu = Help::kLink.rect.x;
constexpr int kLinkPointSize = 240;  // tenths of a point

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont ShellDialogFont() {
    return QFont(QStringLiteral("MS Shell Dlg"), 8);
}

}  // namespace

CHelpDlg::CHelpDlg(QWidget* owner, LinkOpener opener)
    : QDialog(owner),
      m_link(new CHyperlink(this, std::move(opener))),
      m_staticTip(new QLabel(this)),
      m_btnClose(new QPushButton(FromUtf8(Help::kClose.text), this)) {
    setObjectName(QStringLiteral("helpDialog"));
    setWindowTitle(QStringLiteral("Help"));
    setFont(ShellDialogFont());
    InitControls();
    InitLink();
    FitWidthToLink();
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void CHelpDlg::SetTip(std::string_view tip) {
    m_strTip = QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size()));
    m_staticTip->setText(m_strTip);
}

void CHelpDlg::InitControls() {
    const DialogUnits du(font());
    const QFont kai = MakeKaiFont();
    m_staticTip->setObjectName(QStringLiteral("staticTip"));
    m_staticTip->setGeometry(du.Rect(Help::kTip.rect));
    m_staticTip->setFont(kai);
    m_staticTip->setAlignment(Qt::AlignCenter);
    m_staticTip->setText(m_strTip);

    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setGeometry(du.Rect(Help::kClose.rect));
    m_btnClose->setFont(kai);
    m_btnClose->setDefault(true);
    m_btnClose->setFocus(Qt::OtherFocusReason);
    setFixedSize(du.X(Help::kTemplate.rect.width), du.Y(Help::kTemplate.rect.height));
}

void CHelpDlg::InitLink() {
    const DialogUnits du(font());
    const QString url = QString::fromUtf8(HelpUrl.data(), static_cast<qsizetype>(HelpUrl.size()));
    m_link->setObjectName(QStringLiteral("link"));
    m_link->setGeometry(du.Rect(Help::kLink.rect));
    m_link->setText(FromUtf8(Help::kLink.text));
    m_link->m_bUseParentFont = false;
    m_link->SetAlignStyle(Qt::AlignLeft);
    // Sized twice: first to the template text, then to the real text in the link's own
    // face, so the link ends up vertically centred on its template slot.
    m_link->SizeToContent(true, false);
    m_link->SetURL(url);
    m_link->setText(QString::fromUtf8(kLinkText));
    m_link->setToolTip(QString::fromUtf8(kHelpLinkTooltipPrefix) + url);
    m_link->SetLinkPointFont(QString::fromUtf8(kKaiFace), kLinkPointSize);
    m_link->SizeToContent(true, false);
    m_link->m_clrNormal = Rgb(0, 196, 255);
    m_link->m_clrHover = Rgb(0, 128, 255);
    m_link->m_clrVisited = Rgb(128, 0, 128);
}

void CHelpDlg::FitWidthToLink() {
    // The link text in its 24-point face can be wider than the template; widen the dialog
    // rather than cut the link off, and keep "Close" at the right edge.
    const DialogUnits du(font());
    const int needed = m_link->geometry().right() + 1 + du.X(kMarginDu);
    if (needed <= width()) return;
    const int grow = needed - width();
    setFixedSize(needed, height());
    m_btnClose->move(m_btnClose->x() + grow, m_btnClose->y());
    m_staticTip->resize(m_staticTip->width() + grow, m_staticTip->height());
}

}  // namespace tavelin::ui::qt
