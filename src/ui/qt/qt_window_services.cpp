// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/qt_window_services.h"

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

#include "ui/qt/c_about_dlg.h"
#include "ui/qt/c_help_dlg.h"
#include "ui/qt/name_filters.h"
#include "ui/qt/x_message_box_dialog.h"

namespace tavelin::ui::qt {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString PathText(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::filesystem::path PathFromText(const QString& text) {
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

}  // namespace

QtWindowServices::QtWindowServices(QWidget* owner, LinkOpener opener)
    : m_owner(owner), m_opener(std::move(opener)) {}

int QtWindowServices::XMessageBox(std::string_view text, std::string_view caption,
                                  std::uint32_t style, const XMsgBoxParams& params) {
    XMessageBoxDialog box(m_owner, text, caption, style, params);
    return box.exec();
}

std::optional<std::filesystem::path> QtWindowServices::ShowFileOpenDialog(
    const FileOpenRequest& request) {
    // No owner and no modality (exec() would force it): the main window takes input while
    // the dialog is open. A loop of our own still returns only once it has closed.
    QFileDialog dialog(nullptr, FromUtf8(request.title), PathText(request.startFolder));
    dialog.setObjectName(QStringLiteral("fileOpenDialog"));
    dialog.setWindowModality(Qt::NonModal);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = NameFilters(request.filters);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    m_fileDialog = &dialog;
    dialog.show();
    // A quit of the application ends this loop too; the dialog is then still open.
    if (dialog.isVisible()) (void)loop.exec();
    m_fileDialog = nullptr;
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return PathFromText(dialog.selectedFiles().front());
}

void QtWindowServices::CancelFileDialog() {
    if (m_fileDialog) m_fileDialog->reject();
}

void QtWindowServices::ShowHelpDialog(std::string_view leadIn) {
    CHelpDlg help(m_owner, m_opener);
    help.SetTip(leadIn);
    help.exec();
}

void QtWindowServices::ShowAboutBox() {
    CAboutDlg about(m_owner);
    about.exec();
}

void QtWindowServices::ShowNotice(std::string_view text, std::string_view caption,
                                  std::uint32_t style, const XMsgBoxParams& params) {
    if (m_notice) m_notice->close();
    // Shown without a loop of its own: whatever called it (a message dispatched by an
    // update's pump) goes on at once.
    m_notice = new XMessageBoxDialog(m_owner, text, caption, style, params);
    m_notice->setObjectName(QStringLiteral("noticeBox"));
    m_notice->setAttribute(Qt::WA_DeleteOnClose);
    m_notice->setModal(false);
    m_notice->show();
}

}  // namespace tavelin::ui::qt
