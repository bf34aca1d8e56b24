// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/anchored_layout.h"

#include <QEvent>
#include <QWidget>

namespace tavelin::ui::qt {

// The container's resize events drive the layout: the constructor installs this object as an event
// filter, Add records each child's base rectangle, and eventFilter passes the new size to Apply.
// Apply starts from the recorded rectangles instead of the current geometry, so repeated resizes
// build up no drift and returning to the base size restores the original placement.
AnchoredLayout::AnchoredLayout(QWidget& container, QSize baseSize, QSize minimumSize)
    : QObject(&container),
      m_container(container),
      m_baseSize(baseSize),
      m_minimumSize(minimumSize.boundedTo(baseSize)) {
    m_container.setMinimumSize(m_minimumSize);
    m_container.installEventFilter(this);
}

void AnchoredLayout::Add(QWidget& widget, QRect baseRect, unsigned anchors) {
    m_items.push_back({&widget, baseRect, anchors});
    widget.setGeometry(baseRect);
}

void AnchoredLayout::Apply(QSize size) const {
    const QSize clamped = size.expandedTo(m_minimumSize);
    // Negative below the base size: a base width of 400 and a container 360 wide give -40, so a
    // kGrowRight child narrows by 40.
    const int dw = clamped.width() - m_baseSize.width();
    const int dh = clamped.height() - m_baseSize.height();
    for (const Item& item : m_items) {
        QRect rect = item.baseRect;
        if (item.anchors & kGrowRight) rect.setWidth(rect.width() + dw);
        if (item.anchors & kGrowDown) rect.setHeight(rect.height() + dh);
        if (item.anchors & kMoveDown) rect.translate(0, dh);
        item.widget->setGeometry(rect);
    }
}

bool AnchoredLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_container && event->type() == QEvent::Resize) Apply(m_container.size());
    return QObject::eventFilter(watched, event);
}

}  // namespace tavelin::ui::qt
