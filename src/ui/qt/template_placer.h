// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QSize>
#include <vector>

#include "dialog_geometry/main_dialog_layout.h"

class QWidget;

namespace tavelin::ui::qt {

// Puts a container's widgets where the main dialog's layout places their template controls,
// and again whenever the container is resized; the fields and the log follow a window larger
// than the template too. The container gets no smaller than the layout's least client size.
class TemplatePlacer final : public QObject {
    Q_OBJECT

  public:
    TemplatePlacer(QWidget& container, const dialog_geometry::DialogMetrics& metrics);

    // `control` is a row of the main dialog's template table.
    void Bind(const dialog_geometry::templates::Control& control, QWidget& widget);
    void Apply(QSize client) const;
    [[nodiscard]] QSize TemplateSize() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Bound {
        const dialog_geometry::templates::Control* control;
        QWidget* widget;
    };

    QWidget& m_container;
    dialog_geometry::DialogMetrics m_metrics;
    std::vector<Bound> m_bound;
};

}  // namespace tavelin::ui::qt
