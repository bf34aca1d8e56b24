// SPDX-License-Identifier: Apache-2.0
#include "gui/qt/support_menu.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <filesystem>
#include <string>

#include "gui/support_recorder.h"
#include "ui/qt/msg_list_view.h"

namespace tavelin::gui {

namespace {

const QString kCaptureTitle = QStringLiteral("Save USB capture of the last update");
const QString kDiagnosticsTitle = QStringLiteral("Save diagnostics");

std::filesystem::path ToPath(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

}  // namespace

SupportMenu::SupportMenu(ui::qt::MsgListView& log, SupportRecorder& support,
                         std::function<bool()> busy)
    : QObject(&log),
      m_log(log),
      m_support(support),
      m_busy(std::move(busy)),
      m_saveCapture(new QAction(kCaptureTitle + QStringLiteral("..."), this)),
      m_saveDiagnostics(new QAction(kDiagnosticsTitle + QStringLiteral("..."), this)) {
    m_asker = [this](const QString& title, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(&m_log, title, suggested, filter);
    };
    m_saveCapture->setObjectName(QStringLiteral("actionSaveCapture"));
    m_saveDiagnostics->setObjectName(QStringLiteral("actionSaveDiagnostics"));
    m_log.AddMenuAction(m_saveCapture);
    m_log.AddMenuAction(m_saveDiagnostics);
    connect(m_saveCapture, &QAction::triggered, this, &SupportMenu::SaveCapture);
    connect(m_saveDiagnostics, &QAction::triggered, this, &SupportMenu::SaveDiagnostics);
    connect(&m_log, &ui::qt::MsgListView::menuAboutToShow, this, &SupportMenu::UpdateEnabled);
}

void SupportMenu::UpdateEnabled() const {
    const bool idle = !m_busy();
    m_saveCapture->setEnabled(idle && m_support.HasCapture());
    m_saveDiagnostics->setEnabled(idle);
    // The log's own "Save log as..." opens a modal file dialog as well.
    m_log.SaveAction().setEnabled(idle && m_log.SaveAction().isEnabled());
}

void SupportMenu::SaveCapture() {
    if (m_busy()) return;
    const QString file = m_asker(kCaptureTitle, QStringLiteral("tavelin-update.pcap"),
                                 QStringLiteral("pcap Files (*.pcap);;All Files (*)"));
    if (file.isEmpty()) return;
    std::string error;
    if (!m_support.SaveCapture(ToPath(file), error)) ReportFailure(kCaptureTitle, error);
}

void SupportMenu::SaveDiagnostics() {
    if (m_busy()) return;
    const QString file = m_asker(kDiagnosticsTitle, QStringLiteral("tavelin-diagnostics.txt"),
                                 QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (file.isEmpty()) return;
    std::string error;
    if (!m_support.SaveDiagnostics(ToPath(file), error)) ReportFailure(kDiagnosticsTitle, error);
}

void SupportMenu::ReportFailure(const QString& title, const std::string& error) const {
    QMessageBox::warning(&m_log, title, QString::fromStdString(error));
}

}  // namespace tavelin::gui
