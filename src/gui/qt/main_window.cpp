// SPDX-License-Identifier: Apache-2.0
#include "gui/qt/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QUrl>

#include "gui/qt/support_menu.h"
#include "gui/support_recorder.h"
#include "dialog_geometry/dialog_templates.h"
#include "ui/qt/anchored_layout.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/kai_font.h"
#include "ui/qt/msg_list_view.h"
#include "ui/qt/qt_button.h"
#include "ui/qt/qt_combo_box.h"
#include "ui/qt/qt_edit_box.h"
#include "ui/qt/qt_progress_bar.h"
#include "ui/qt/screen_fit.h"

namespace tavelin::gui {

using namespace ui::qt;

namespace {

// The window's template, in dialog units.
namespace templates = dialog_geometry::templates;
namespace Main = templates::main_dialog;
constexpr int kWidthDu = Main::kTemplate.rect.width;
constexpr int kHeightDu = Main::kTemplate.rect.height;
constexpr int kLabelGapDu = 2;
// How far the window may shrink below its template size: the fields give up some width and
// the log some rows, so the window still fits a small screen.
constexpr int kShrinkWidthDu = 100;
constexpr int kShrinkHeightDu = 60;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* MakeButton(const char* name, const templates::Control& control, QWidget* parent) {
    auto* button = new QPushButton(FromUtf8(control.text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(const char* name, const templates::Control& control, QWidget* parent) {
    auto* label = new QLabel(FromUtf8(control.text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* MakeReadOnlyEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setReadOnly(true);
    edit->setAcceptDrops(false);
    return edit;
}

// A label's template rectangle, widened to its text and made as high as a line where the
// face in use needs more.
QRect LabelRect(const QLabel& label, const DialogUnits& du, const templates::DuRect& rect) {
    const QFontMetrics metrics(label.font());
    const int textWidth = metrics.horizontalAdvance(label.text()) + 2;
    return {du.X(rect.x), du.Y(rect.y), std::max(du.X(rect.width), textWidth),
            std::max(du.Y(rect.height), metrics.height())};
}

// A closed combo box at its template place: its template height is that of the list.
QRect ComboRect(const QComboBox& combo, const DialogUnits& du, const templates::DuRect& rect) {
    return {du.X(rect.x), du.Y(rect.y), du.X(rect.width),
            std::max(du.Y(Main::kFieldHeight), combo.sizeHint().height())};
}

}  // namespace

MainWindow::MainWindow(SupportRecorder& support, QWidget* parent)
    : QMainWindow(parent), m_support(support) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromUtf8(kTextDefaultTitle));
    setWindowIcon(AppIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAcceptDrops(true);
    CreateControls();
    PlaceControls();
    CreateMenu();
    FitOnScreen();
    CreateControlWrappers();
    ConnectHandlers();  // the controls reach no one before Show() binds the dialog
    m_supportMenu = new SupportMenu(
        *m_listView, m_support, [this] { return m_dlg != nullptr && m_dlg->IsUpdating(); },
        [this] { return m_dlg != nullptr ? m_dlg->BinPath() : std::nullopt; });
}

MainWindow::~MainWindow() = default;

DialogControls MainWindow::Controls() {
    return DialogControls{m_msgList,        *m_btnScanDevice,  *m_comboDevice,
                          *m_btnBrowse,     *m_btnStartUpdate, *m_editBinPath,
                          *m_editFwVersion, *m_progress,       *m_comboBuiltinBin};
}

void MainWindow::Show(CTavelinDlg& dialog) {
    m_dlg = &dialog;
    setWindowTitle(QString::fromStdString(dialog.WindowTitle()));
    show();
    m_listView->setFocus(Qt::OtherFocusReason);
}

int MainWindow::DoModal(CTavelinDlg& dialog) {
    Show(dialog);
    QEventLoop loop;
    m_modalLoop = &loop;
    (void)loop.exec();
    m_modalLoop = nullptr;
    return 0;
}

// Opens at the template's size where the screen has room; the fixed-position controls give
// the window no size hint. On a smaller screen the log and the fields give way.
void MainWindow::FitOnScreen() {
    const QSize wanted = m_baseSize + QSize(0, menuBar()->sizeHint().height());
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        resize(wanted);
        return;
    }
    setGeometry(ui::qt::FitOnScreen(wanted, kFrameAllowance, screen->availableGeometry()));
}

void MainWindow::CreateControls() {
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("centralWidget"));
    m_central->setFont(MakeKaiFont());
    setCentralWidget(m_central);

    m_listView = new MsgListView(m_msgList, m_central);
    m_listView->setObjectName(QStringLiteral("listMsg"));
    m_scanDevice = MakeButton("btnScanDevice", Main::kScanDevice, m_central);
    m_device = new QComboBox(m_central);
    m_device->setObjectName(QStringLiteral("comboDevice"));
    m_browse = MakeButton("btnBrowse", Main::kBrowse, m_central);
    m_startUpdate = MakeButton("btnStartUpdate", Main::kStartUpdate, m_central);
    m_deviceListLabel = MakeLabel("labelDeviceList", Main::kDeviceListLabel, m_central);
    m_fwVersionLabel = MakeLabel("labelFwVersion", Main::kFwVersionLabel, m_central);
    m_binPathLabel = MakeLabel("labelBinPath", Main::kBinPathLabel, m_central);
    m_binPath = MakeReadOnlyEdit("editBinPath", m_central);
    m_fwVersion = MakeReadOnlyEdit("editFwVersion", m_central);
    m_progressBar = new QProgressBar(m_central);
    m_progressBar->setObjectName(QStringLiteral("progress"));
    m_progressBar->setTextVisible(false);
    m_builtinBin = new QComboBox(m_central);
    m_builtinBin->setObjectName(QStringLiteral("comboBuiltinBin"));
    m_builtinBin->setEnabled(false);
    m_builtinBin->hide();
}

void MainWindow::PlaceControls() {
    const DialogUnits du(m_central->font());
    auto* layout = new AnchoredLayout(
        *m_central, QSize(du.X(kWidthDu), du.Y(kHeightDu)),
        QSize(du.X(kWidthDu - kShrinkWidthDu), du.Y(kHeightDu - kShrinkHeightDu)));
    using A = AnchoredLayout;
    layout->Add(*m_scanDevice, du.Rect(Main::kScanDevice.rect));
    layout->Add(*m_builtinBin, ComboRect(*m_builtinBin, du, Main::kBuiltinBin.rect));
    layout->Add(*m_deviceListLabel, LabelRect(*m_deviceListLabel, du, Main::kDeviceListLabel.rect));
    layout->Add(*m_device, ComboRect(*m_device, du, Main::kDeviceList.rect), A::kGrowRight);
    layout->Add(*m_fwVersionLabel, LabelRect(*m_fwVersionLabel, du, Main::kFwVersionLabel.rect));
    layout->Add(*m_fwVersion, du.Rect(Main::kFwVersion.rect), A::kGrowRight);
    layout->Add(*m_browse, du.Rect(Main::kBrowse.rect));
    const QRect pathLabel = LabelRect(*m_binPathLabel, du, Main::kBinPathLabel.rect);
    layout->Add(*m_binPathLabel, pathLabel);
    // The path box starts after its label, however wide the label's text came out.
    const templates::DuRect path = Main::kBinPath.rect;
    const int pathLeft = std::max(du.X(path.x), pathLabel.right() + 1 + du.X(kLabelGapDu));
    layout->Add(*m_binPath,
                QRect(pathLeft, du.Y(path.y), du.X(path.Right()) - pathLeft, du.Y(path.height)),
                A::kGrowRight);
    layout->Add(*m_startUpdate, du.Rect(Main::kStartUpdate.rect));
    layout->Add(*m_listView, du.Rect(Main::kMsgList.rect), A::kGrowRight | A::kGrowDown);
    layout->Add(*m_progressBar, du.Rect(Main::kProgress.rect), A::kGrowRight | A::kMoveDown);
    m_central->resize(layout->BaseSize());
    m_baseSize = layout->BaseSize();
}

void MainWindow::CreateMenu() {
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    QAction* about = help->addAction(QString::fromUtf8(kTextAboutMenu));
    about->setObjectName(QStringLiteral("actionAbout"));
    connect(about, &QAction::triggered, this, [this] {
        if (m_dlg != nullptr) (void)m_dlg->OnSysCommand(kIdmAboutBox, 0);
    });
    // The About box is modal: not during an update, whose pump would run its loop.
    connect(help, &QMenu::aboutToShow, this,
            [this, about] { about->setEnabled(m_dlg != nullptr && !m_dlg->IsUpdating()); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void MainWindow::CreateControlWrappers() {
    m_btnScanDevice = std::make_unique<QtButton>(*m_scanDevice);
    m_comboDevice = std::make_unique<QtComboBox>(*m_device);
    m_btnBrowse = std::make_unique<QtButton>(*m_browse);
    m_btnStartUpdate = std::make_unique<QtButton>(*m_startUpdate);
    m_editBinPath = std::make_unique<QtEditBox>(*m_binPath);
    m_editFwVersion = std::make_unique<QtEditBox>(*m_fwVersion);
    m_progress = std::make_unique<QtProgressBar>(*m_progressBar);
    m_comboBuiltinBin = std::make_unique<QtComboBox>(*m_builtinBin);
}

void MainWindow::ConnectHandlers() {
    connect(m_scanDevice, &QPushButton::clicked, this, [this] {
        m_support.BeginScan();
        m_dlg->OnScanDevice();
    });
    connect(m_browse, &QPushButton::clicked, this, [this] { m_dlg->OnBrowse(); });
    connect(m_startUpdate, &QPushButton::clicked, this, &MainWindow::StartUpdate);
    // Only a choice by the user is a selection change; filling the list by program is not.
    connect(m_device, &QComboBox::activated, this, [this] { m_dlg->OnSelchangeDeviceList(); });
}

void MainWindow::StartUpdate() {
    if (m_ending) return;
    m_support.BeginUpdate();
    m_dlg->OnStartUpdate();
    m_support.EndUpdate();
}

bool MainWindow::StopRequested(std::string_view refusal) {
    // Before the dialog is bound no run can be in progress. The dialog runs in its own loop,
    // which quitting the application alone does not end.
    m_ending = m_dlg == nullptr || m_dlg->OnStopRequest(refusal);
    if (m_ending && m_modalLoop != nullptr) m_modalLoop->quit();
    return m_ending;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_dlg != nullptr && !m_dlg->OnClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_modalLoop != nullptr) m_modalLoop->quit();
}

// Any one local file is taken, so that the dialog can say why it refuses one that does not fit.
std::optional<std::filesystem::path> MainWindow::DroppedFile(const QMimeData& data) const {
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(urls.front().toLocalFile()).toStdString());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFile(*event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedFile(*event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const auto path = DroppedFile(*event->mimeData());
    if (!path || m_dlg == nullptr) return;
    event->acceptProposedAction();
    m_dlg->OnDropFile(*path);
}

}  // namespace tavelin::gui
