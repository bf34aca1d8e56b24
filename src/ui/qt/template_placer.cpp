// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/template_placer.h"

#include <QEvent>
#include <QWidget>

namespace tavelin::ui::qt {

namespace geometry = dialog_geometry;

namespace {

QSize ToQSize(geometry::Size size) {
    return {size.width, size.height};
}

}  // namespace

TemplatePlacer::TemplatePlacer(QWidget& container, const geometry::DialogMetrics& metrics)
    : QObject(&container), m_container(container), m_metrics(metrics) {
    m_container.setMinimumSize(ToQSize(geometry::MinimumClient(m_metrics)));
    m_container.installEventFilter(this);
}

void TemplatePlacer::Bind(const geometry::templates::Control& control, QWidget& widget) {
    m_bound.push_back({&control, &widget});
}

QSize TemplatePlacer::TemplateSize() const {
    return ToQSize(geometry::TemplateClient(m_metrics));
}

// A Qt combo box is as high as it shows closed; its list is a window of its own.
void TemplatePlacer::Apply(QSize client) const {
    const std::vector<geometry::PlacedControl> placed = geometry::LayOutMainDialog(
        m_metrics, {client.width(), client.height()}, geometry::AboveTemplate::kFollow);
    for (const Bound& bound : m_bound) {
        for (const geometry::PlacedControl& control : placed) {
            if (control.control != bound.control) continue;
            const geometry::Rect& rect = control.rect;
            bound.widget->setGeometry(rect.left, rect.top, rect.width, rect.height);
        }
    }
}

bool TemplatePlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_container && event->type() == QEvent::Resize) Apply(m_container.size());
    return QObject::eventFilter(watched, event);
}

}  // namespace tavelin::ui::qt
