// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace tavelin::ui::qt {

// Keeps fixed-position children of a container in place as laid out for its base size, and
// lets chosen ones follow when the container is resized: stretch (or shrink) to the right or
// down, or move with the bottom edge. The container cannot get smaller than `minimumSize`.
class AnchoredLayout final : public QObject {
    Q_OBJECT

  public:
    enum Anchor : unsigned { kFixed = 0, kGrowRight = 1, kGrowDown = 2, kMoveDown = 4 };

    AnchoredLayout(QWidget& container, QSize baseSize, QSize minimumSize);

    void Add(QWidget& widget, QRect baseRect, unsigned anchors = kFixed);
    void Apply(QSize size) const;
    [[nodiscard]] QSize BaseSize() const { return m_baseSize; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Item {
        QWidget* widget;
        QRect baseRect;
        unsigned anchors;
    };

    QWidget& m_container;
    QSize m_baseSize;
    QSize m_minimumSize;
    std::vector<Item> m_items;
};

}  // namespace tavelin::ui::qt
