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

constexpr std::uint32_t kMbTypeMask = 0x0000000F;
constexpr std::uint32_t kMbIconMask = 0x000000F0;
constexpr std::uint32_t kMbDefMask = 0x00000F00;
constexpr int kIconSizePx = 32;
constexpr int kMarginPx = 16;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The style's own button sets: MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL,
// MB_YESNO, MB_RETRYCANCEL, with the identifiers a native box returns.
std::vector<std::pair<const char*, int>> StandardButtons(std::uint32_t type) {
    switch (type) {
        case 1:
            return {{"OK", 1}, {"Cancel", 2}};
        case 2:
            return {{"&Abort", 3}, {"&Retry", 4}, {"&Ignore", 5}};
        case 3:
            return {{"&Yes", 6}, {"&No", 7}, {"Cancel", 2}};
        case 4:
            return {{"&Yes", 6}, {"&No", 7}};
        case 5:
            return {{"&Retry", 4}, {"Cancel", 2}};
        default:
            return {{"OK", 1}};
    }
}

QStyle::StandardPixmap IconFor(std::uint32_t style) {
    switch (style & kMbIconMask) {
        case 0x10:
            return QStyle::SP_MessageBoxCritical;
        case 0x20:
            return QStyle::SP_MessageBoxQuestion;
        case 0x30:
            return QStyle::SP_MessageBoxWarning;
        case 0x40:
            return QStyle::SP_MessageBoxInformation;
        default:
            return QStyle::SP_CustomBase;
    }
}

}  // namespace

XMessageBoxDialog::XMessageBoxDialog(QWidget* owner, std::string_view text,
                                     std::string_view caption, std::uint32_t style,
                                     const XMsgBoxParams& params)
    : QDialog(owner) {
    setObjectName(QStringLiteral("xMessageBox"));
    setWindowTitle(FromUtf8(caption));
    setModal(true);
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
    AddButtons(ButtonsFor(style, params), style);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

std::vector<XMessageBoxDialog::ButtonSpec> XMessageBoxDialog::ButtonsFor(
    std::uint32_t style, const XMsgBoxParams& params) {
    std::vector<ButtonSpec> specs;
    if (params.customButtons.empty()) {
        for (const auto& [caption, id] : StandardButtons(style & kMbTypeMask))
            specs.push_back({QString::fromUtf8(caption), id});
        return specs;
    }
    const QStringList captions = FromUtf8(params.customButtons).split(QLatin1Char('\n'));
    for (const QString& caption : captions) {
        if (static_cast<int>(specs.size()) == kMaxCustomButtons) break;
        specs.push_back({caption, kFirstCustomButton + static_cast<int>(specs.size())});
    }
    return specs;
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

void XMessageBoxDialog::AddButtons(const std::vector<ButtonSpec>& specs, std::uint32_t style) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const std::size_t defaultIndex =
        std::min<std::size_t>((style & kMbDefMask) >> 8, specs.size() - 1);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        auto* button = new QPushButton(specs[i].caption, this);
        const int id = specs[i].id;
        button->setObjectName(QStringLiteral("xmbButton%1").arg(id));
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
    const bool onlyOk = specs.size() == 1 && specs.front().id == kIdOk;
    m_escapeResult = onlyOk ? kIdOk : kIdCancel;
}

void XMessageBoxDialog::reject() {
    done(m_escapeResult);
}

}  // namespace tavelin::ui::qt
