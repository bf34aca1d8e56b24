// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/c_hyperlink.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "ui/qt/color_ref.h"

namespace tavelin::ui::qt {

namespace {

// Turns a QAbstractButton into a text link. A mouse click and the release of an activation key
// both end in the clicked signal, which runs Activate to open the address and mark the link
// visited. The hover and visited flags choose the colour at each painting. The font is settled at
// the first painting, so m_bUseParentFont has to be set before then to have an effect.
bool IsActivationKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CHyperlink::CHyperlink(QWidget* parent, LinkOpener opener)
    : QAbstractButton(parent), m_opener(std::move(opener)), m_fontNormal(font()) {
    // Palette colours replace the initial values of the members; callers may overwrite them
    // afterwards.
    m_clrNormal = ToColorRef(palette().color(QPalette::Link));
    m_clrHover = m_clrNormal;
    m_clrVisited = ToColorRef(palette().color(QPalette::LinkVisited));
    m_fontNormal.setUnderline(false);
    setCursor(Qt::PointingHandCursor);
    // No tab stop: the link takes the focus only when clicked.
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QAbstractButton::clicked, this, &CHyperlink::Activate);
}

void CHyperlink::SetAlignStyle(Qt::Alignment horizontal) {
    // Vertical flags are dropped because painting adds its own vertical centring.
    m_alignment = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

void CHyperlink::SetLinkFont(const QString& face, int heightPx, bool italic, bool bold) {
    QFont font(face);
    font.setPixelSize(std::max(1, heightPx));
    font.setItalic(italic);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    m_fontNormal = font;
    update();
}

void CHyperlink::SetLinkPointFont(const QString& face, int tenthsOfPoint) {
    QFont font(face);
    // Tenths allow fractional sizes: 240 gives 24 points and 105 gives 10.5. The lower bound keeps
    // the size positive, as Qt requires.
    font.setPointSizeF(std::max(1, tenthsOfPoint) / 10.0);
    font.setWeight(QFont::Normal);
    m_fontNormal = font;
    update();
}

QSize CHyperlink::TextExtent() const {
    const QFontMetrics metrics(m_fontNormal);
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

QSize CHyperlink::sizeHint() const {
    return TextExtent() + QSize(2 * kTextMarginPx, 2 * kTextMarginPx);
}

QSize CHyperlink::SizeToContent(bool vCenter, bool hCenter) {
    const QSize size = sizeHint();
    const QRect now = geometry();
    // Integer halving truncates toward zero, also when the control grows.
    const int dx = hCenter ? (now.width() - size.width()) / 2 : 0;
    // A height of 40 shrinking to 30 moves the top down by 5; growing to 45 gives -5 / 2 = -2, so
    // the top moves up by 2.
    const int dy = vCenter ? (now.height() - size.height()) / 2 : 0;
    setGeometry(now.x() + dx, now.y() + dy, size.width(), size.height());
    return size;
}

// Hover wins over visited, so a visited link still reacts to the pointer.
ColorRef CHyperlink::CurrentTextColor() const {
    if (m_bHover) return m_clrHover;
    return m_bVisited ? m_clrVisited : m_clrNormal;
}

// Takes effect once. With m_bUseParentFont set, the parent's font replaces whatever the link font
// setters chose before the first painting; setters called later keep their effect.
void CHyperlink::SettleFont() {
    if (m_bFontInit) return;
    if (m_bUseParentFont && parentWidget() != nullptr) {
        const QFont parentFont = parentWidget()->font();
        m_fontNormal = parentFont;
        m_fontNormal.setUnderline(false);
    }
    m_bFontInit = true;
}

QFont CHyperlink::DrawingFont() const {
    QFont font = m_fontNormal;
    font.setUnderline(m_bAlwaysUnderline || m_bHover);
    return font;
}

void CHyperlink::paintEvent(QPaintEvent*) {
    SettleFont();
    QPainter painter(this);
    painter.setFont(DrawingFont());
    painter.setPen(ToQColor(CurrentTextColor()));
    const QRect area = rect();
    // Text wider than the control is cut with an ellipsis at the right, whatever the alignment.
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, static_cast<int>(m_alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                     shown);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CHyperlink::enterEvent(QEnterEvent* event) {
    m_bHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CHyperlink::leaveEvent(QEvent* event) {
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CHyperlink::keyPressEvent(QKeyEvent* event) {
    if (!IsActivationKey(event->key())) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // Swallowed, so Enter does not reach the dialog's default button.
    if (!event->isAutoRepeat()) m_bKeyDown = true;
    event->accept();
}

void CHyperlink::keyReleaseEvent(QKeyEvent* event) {
    if (!IsActivationKey(event->key())) {
        QAbstractButton::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Only a release whose press was seen here counts, so a key pressed before the link got the
    // focus does not open it. Auto-repeat releases are ignored, giving one click per held key.
    if (event->isAutoRepeat() || !m_bKeyDown) return;
    m_bKeyDown = false;
    click();
}

void CHyperlink::Activate() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Without a set URL the visible text serves as the address.
    if (m_opener) m_opener(QUrl(m_url.isEmpty() ? text() : m_url));
    QApplication::restoreOverrideCursor();
    m_bVisited = true;
    // Clearing hover shows the visited colour at once, even with the pointer still over the link;
    // the next enter event sets it again.
    m_bHover = false;
    repaint();
}

}  // namespace tavelin::ui::qt
