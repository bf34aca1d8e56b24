// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/x_message_box_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/qt/color_ref.h"

namespace tavelin::ui::qt {

namespace {

// Builds a message box from a style value and parameters. The constructor sets up a column layout,
// into which AddIconAndText puts the upper row and AddButtons the lower one. Both helpers fetch
// that column through layout() and cast it, so it must be installed before they run. A click ends
// the dialog with the button's number; reject ends it with m_escapeResult, which AddButtons works
// out from the same buttons.
constexpr int kIconSizePx = 32;
constexpr int kMarginPx = 16;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// SP_CustomBase stands for "no icon" here; AddIconAndText tests for it and then leaves the icon
// label out.
QStyle::StandardPixmap IconFor(std::uint32_t style) {
    switch (XmbIconFor(style)) {
        case XmbIcon::Stop:
            return QStyle::SP_MessageBoxCritical;
        case XmbIcon::Question:
            return QStyle::SP_MessageBoxQuestion;
        case XmbIcon::Exclamation:
            return QStyle::SP_MessageBoxWarning;
        case XmbIcon::Information:
            return QStyle::SP_MessageBoxInformation;
        case XmbIcon::None:
            break;
    }
    return QStyle::SP_CustomBase;
}

}  // namespace

XMessageBoxDialog::XMessageBoxDialog(QWidget* owner, std::string_view text,
                                     std::string_view caption, std::uint32_t style,
                                     const XMsgBoxParams& params)
    : QDialog(owner) {
    setObjectName(QStringLiteral("xMessageBox"));
    setWindowTitle(FromUtf8(caption));
    // Only the starting state: ShowNotice turns it off again before it shows its box.
    setModal(true);
    // kDefaultColor means the caller chose no colour, so the desktop's palette stays.
    if (params.backgroundColor != kDefaultColor) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ToQColor(params.backgroundColor));
        setPalette(palette);
        setAutoFillBackground(true);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMarginPx, kMarginPx, kMarginPx, kMarginPx);
    column->setSpacing(kMarginPx);
    AddIconAndText(text, style, params.textColor);
    AddButtons(XmbButtonsFor(style, params), style);
    // Keeps the dialog at the size its contents ask for, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void XMessageBoxDialog::AddIconAndText(std::string_view text, std::uint32_t style,
                                       ColorRef textColor) {
    auto* row = new QHBoxLayout;
    row->setSpacing(kMarginPx);
    const QStyle::StandardPixmap icon = IconFor(style);
    if (icon != QStyle::SP_CustomBase) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setObjectName(QStringLiteral("xmbIcon"));
        iconLabel->setPixmap(this->style()->standardIcon(icon).pixmap(kIconSizePx));
        row->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto* textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("xmbText"));
    // Without this QLabel guesses the format, and a text that looks like HTML would be shown as
    // markup.
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setText(FromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (textColor != kDefaultColor) {
        QPalette palette = textLabel->palette();
        palette.setColor(QPalette::WindowText, ToQColor(textColor));
        textLabel->setPalette(palette);
    }
    row->addWidget(textLabel, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void XMessageBoxDialog::AddButtons(const std::vector<XmbButton>& specs, std::uint32_t style) {
    auto* row = new QHBoxLayout;
    // Together with the stretch after the loop, this centres the buttons.
    row->addStretch(1);
    const std::size_t defaultIndex = XmbDefaultButtonIndex(style, specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        auto* button = new QPushButton(FromUtf8(specs[i].caption), this);
        // Copied so that the click handler does not refer to specs, which need not outlive this
        // call.
        const int id = specs[i].id;
        button->setObjectName(QStringLiteral("xmbButton%1").arg(id));
        // Enter then presses whichever button has the focus, also after the user has tabbed away
        // from the default one.
        button->setAutoDefault(true);
        if (i == defaultIndex) {
            button->setDefault(true);
            button->setFocus(Qt::OtherFocusReason);
        }
        connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
        row->addWidget(button);
        m_buttons.push_back(button);
    }
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    m_escapeResult = XmbEscapeResult(specs);
}

// Escape and the close box both end up here. QDialog's own version would return 0, which callers
// could not match to a button's number.
void XMessageBoxDialog::reject() {
    done(m_escapeResult);
}

}  // namespace tavelin::ui::qt
