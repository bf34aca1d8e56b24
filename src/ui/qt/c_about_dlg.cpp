// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/c_about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_units.h"

namespace tavelin::ui::qt {

// Builds the whole box once, placing an icon, a version line and a button in dialog units at a
// fixed size. The font must be set before DialogUnits measures it, or the pixel geometry would
// belong to another font. The child widgets have the dialog as parent, which deletes them.
CAboutDlg::CAboutDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Tavelin"));
    setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));
    const DialogUnits du(font());
    setFixedSize(du.X(170), du.Y(62));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    const QRect iconRect = du.Rect(14, 14, 20, 20);
    icon->setGeometry(iconRect);
    icon->setPixmap(AppIcon().pixmap(iconRect.size()));

    auto* version = new QLabel(QString::fromUtf8(kVersionText), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    // Keeps Qt from detecting and rendering markup in the text.
    version->setTextFormat(Qt::PlainText);
    // The template's 8 units are a tight fit for the text in a substituted face.
    version->setGeometry(du.Rect(42, 14, 114, 10));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(du.Rect(113, 41, 50, 14));
    // Lets Enter close the box, and lets code that looks for a default button find this one.
    ok->setDefault(true);
    ok->setFocus(Qt::OtherFocusReason);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tavelin::ui::qt
