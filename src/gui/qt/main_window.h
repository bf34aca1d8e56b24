// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QMainWindow>
#include <QMargins>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/dialog/c_tavelin_dlg.h"
#include "app/dialog/dialog_host.h"
#include "ui/my_msg_list.h"

class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;

namespace tavelin::ui::qt {
class MsgListView;
class QtButton;
class QtComboBox;
class QtEditBox;
class QtProgressBar;
}  // namespace tavelin::ui::qt

namespace tavelin::gui {

class SupportMenu;
class SupportRecorder;

// The program's main window, the Qt host of CTavelinDlg: the controls of the update dialog in
// their template arrangement (the log and the right-hand fields grow with the window), opened
// no larger than the screen; a Help menu with the About box (off during an update), file drops
// and close requests, all forwarded to the dialog; and the support entries of the log's menu.
// The dialog's services must work on `support`'s platform and diagnostic channels, and
// `support` must outlive the window.
class MainWindow final : public QMainWindow, public DialogHost {
    Q_OBJECT

  public:
    // Room left for the window manager's frame before the frame is known.
    static constexpr QMargins kFrameAllowance{8, 40, 8, 8};

    // The window with its controls, hidden and bound to no dialog yet.
    explicit MainWindow(SupportRecorder& support, QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] DialogControls Controls() override;
    // Show(), then runs the event loop until the window has closed; always 0.
    int DoModal(CTavelinDlg& dialog) override;
    // Binds the dialog's handlers, titles the window and shows it; no event loop of its own
    // (tests run their own). `dialog` must stay alive as long as the window.
    void Show(CTavelinDlg& dialog);

    [[nodiscard]] ui::myMsgList& MsgList() { return m_msgList; }
    [[nodiscard]] SupportMenu& Support() const { return *m_supportMenu; }
    // A request to end the program from outside the window: refused during an update (with
    // `refusal` in the log); once granted, no update starts any more.
    [[nodiscard]] bool StopRequested(std::string_view refusal);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateControls();
    void PlaceControls();
    void CreateMenu();
    void CreateControlWrappers();
    void ConnectHandlers();
    void FitOnScreen();
    void StartUpdate();
    [[nodiscard]] std::optional<std::filesystem::path> DroppedFile(const QMimeData& data) const;

    ui::myMsgList m_msgList;
    QSize m_baseSize;
    QWidget* m_central = nullptr;
    ui::qt::MsgListView* m_listView = nullptr;
    QPushButton* m_scanDevice = nullptr;
    QComboBox* m_device = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_startUpdate = nullptr;
    QLabel* m_deviceListLabel = nullptr;
    QLabel* m_fwVersionLabel = nullptr;
    QLabel* m_binPathLabel = nullptr;
    QLineEdit* m_binPath = nullptr;
    QLineEdit* m_fwVersion = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QComboBox* m_builtinBin = nullptr;

    std::unique_ptr<ui::qt::QtButton> m_btnScanDevice;
    std::unique_ptr<ui::qt::QtComboBox> m_comboDevice;
    std::unique_ptr<ui::qt::QtButton> m_btnBrowse;
    std::unique_ptr<ui::qt::QtButton> m_btnStartUpdate;
    std::unique_ptr<ui::qt::QtEditBox> m_editBinPath;
    std::unique_ptr<ui::qt::QtEditBox> m_editFwVersion;
    std::unique_ptr<ui::qt::QtProgressBar> m_progress;
    std::unique_ptr<ui::qt::QtComboBox> m_comboBuiltinBin;
    CTavelinDlg* m_dlg = nullptr;
    QEventLoop* m_modalLoop = nullptr;  // while DoModal runs
    SupportRecorder& m_support;
    SupportMenu* m_supportMenu = nullptr;
    bool m_ending = false;
};

}  // namespace tavelin::gui
