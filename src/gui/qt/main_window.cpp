// SPDX-License-Identifier: Apache-2.0
#include "gui/qt/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QUrl>

#include "dialog_geometry/dialog_templates.h"
#include "gui/qt/support_menu.h"
#include "gui/support_recorder.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/kai_font.h"
#include "ui/qt/msg_list_view.h"
#include "ui/qt/qt_button.h"
#include "ui/qt/qt_combo_box.h"
#include "ui/qt/qt_edit_box.h"
#include "ui/qt/qt_progress_bar.h"
#include "ui/qt/screen_fit.h"
#include "ui/qt/template_placer.h"

namespace tavelin::gui {

using namespace ui::qt;

namespace {

namespace templates = dialog_geometry::templates;
namespace Main = templates::main_dialog;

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
    dialog_geometry::DialogMetrics metrics;
    metrics.units = DialogUnits(m_central->font()).Base();
    metrics.pathLabelTextWidth =
        QFontMetrics(m_binPathLabel->font()).horizontalAdvance(m_binPathLabel->text());
    metrics.closedComboHeight = m_device->sizeHint().height();
    auto* placer = new TemplatePlacer(*m_central, metrics);
    placer->Bind(Main::kMsgList, *m_listView);
    placer->Bind(Main::kScanDevice, *m_scanDevice);
    placer->Bind(Main::kDeviceList, *m_device);
    placer->Bind(Main::kBrowse, *m_browse);
    placer->Bind(Main::kStartUpdate, *m_startUpdate);
    placer->Bind(Main::kDeviceListLabel, *m_deviceListLabel);
    placer->Bind(Main::kFwVersionLabel, *m_fwVersionLabel);
    placer->Bind(Main::kBinPathLabel, *m_binPathLabel);
    placer->Bind(Main::kBinPath, *m_binPath);
    placer->Bind(Main::kFwVersion, *m_fwVersion);
    placer->Bind(Main::kProgress, *m_progressBar);
    placer->Bind(Main::kBuiltinBin, *m_builtinBin);
    m_baseSize = placer->TemplateSize();
    placer->Apply(m_baseSize);
    m_central->resize(m_baseSize);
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
