// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/qt_window_services.h"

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
    // Modal to the window: a scan or a second "Browse" started while the dialog is open
    // would run inside the first "Browse" and leave it checking a stale selection.
    QFileDialog dialog(m_owner, FromUtf8(request.title),
                       QString::fromStdString(request.startFolder.string()));
    dialog.setObjectName(QStringLiteral("fileOpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = NameFilters(request.filters);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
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
