// SPDX-License-Identifier: Apache-2.0
// The main window end to end on simulated controllers and virtual time: real clicks on the
// real buttons, boxes answered with their default button by the auto-answering services.
// Runs on an offscreen screen of 1024 x 768 (screen_1024x768.json).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <vector>

#include "base/clock.h"
#include "base/diag_sink.h"
#include "capture/capturing_platform.h"
#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"
#include "gui/qt/main_window.h"
#include "gui/qt/support_menu.h"
#include "gui/support_recorder.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"
#include "support/image_builder.h"
#include "ui/qt/auto_answer_window_services.h"
#include "ui/qt/msg_list_view.h"
#include "ui/qt/qt_message_pump.h"
#include "ui/qt/qt_window_services.h"

using namespace tavelin;
using namespace tavelin::ui::qt;
using tavelin::gui::MainWindow;

namespace {

constexpr std::array<std::uint8_t, 5> kTernV12 = {0xE0, 0x01, 0x02, 0xC2, 0x12};

// An image as the check wants it: 0x4000 bytes, the identity block at 0x2040.
void WriteImage(const std::string& path, std::array<std::uint8_t, 5> identity) {
    tavelin::testing::ImageBuilder(0x4000)
        .Fill([](std::size_t i) { return static_cast<std::uint8_t>(i * 7); }, 0x1800)
        .Identity(identity)
        .WriteTo(path);
}

sim::Scenario OneController(bool reappear = true) {
    sim::Scenario scenario;
    sim::DeviceConfig tern;
    tern.identity = IdentityBlock{kTernV12};
    tern.reappear = reappear;
    scenario.devices.push_back(tern);
    scenario.clock = sim::ClockKind::Virtual;
    return scenario;
}

// A user who takes a while to read each modal box before closing it: the virtual clock goes
// on meanwhile, as the wall clock would. A box opened inside an update's pump therefore
// stretches the update on the virtual clock; a notice that does not wait does not.
class ReadingUser final : public ui::WindowServices {
  public:
    static constexpr std::uint32_t kReadingMs = 10'000;

    ReadingUser(ui::WindowServices& inner, VirtualClock& clock) : m_inner(inner), m_clock(clock) {}

    int XMessageBox(std::string_view text, std::string_view caption, std::uint32_t style,
                    const ui::XMsgBoxParams& params) override {
        m_clock.SleepMs(kReadingMs);
        return m_inner.XMessageBox(text, caption, style, params);
    }
    std::optional<std::filesystem::path> ShowFileOpenDialog(
        const ui::FileOpenRequest& request) override {
        return m_inner.ShowFileOpenDialog(request);
    }
    void CancelFileDialog() override { m_inner.CancelFileDialog(); }
    void ShowHelpDialog(std::string_view leadIn) override {
        m_clock.SleepMs(kReadingMs);
        m_inner.ShowHelpDialog(leadIn);
    }
    void ShowAboutBox() override {
        m_clock.SleepMs(kReadingMs);
        m_inner.ShowAboutBox();
    }
    void ShowNotice(std::string_view text, std::string_view caption, std::uint32_t style,
                    const ui::XMsgBoxParams& params) override {
        m_inner.ShowNotice(text, caption, style, params);
    }

  private:
    ui::WindowServices& m_inner;
    VirtualClock& m_clock;
};

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

  private:
    VirtualClock m_clock;
    QtMessagePump m_pump;
    std::unique_ptr<sim::SimBus> m_bus;
    std::unique_ptr<capture::CapturingPlatform> m_wire;  // every transfer, to compare with
    std::unique_ptr<gui::SupportRecorder> m_support;
    std::unique_ptr<QtWindowServices> m_boxes;
    std::unique_ptr<AutoAnswerWindowServices> m_windows;
    std::unique_ptr<ReadingUser> m_user;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<CTavelinDlg> m_dlg;  // bound to the window's controls, as CTavelinApp binds it
    QTemporaryDir m_dir;
    QString m_newer;
    QString m_older;
    std::uint64_t m_passStartUs = 0;
    std::uint64_t m_passEndUs = 0;
    std::uint64_t m_interruptUs = 0;

    void Open(const sim::Scenario& scenario) {
        m_bus = std::make_unique<sim::SimBus>(scenario, m_clock);
        m_wire = std::make_unique<capture::CapturingPlatform>(*m_bus, m_clock);
        m_support = std::make_unique<gui::SupportRecorder>(*m_wire, m_clock);
        m_boxes = std::make_unique<QtWindowServices>(nullptr, [](const QUrl&) {});
        m_windows = std::make_unique<AutoAnswerWindowServices>(*m_boxes, std::nullopt, 0);
        m_user = std::make_unique<ReadingUser>(*m_windows, m_clock);
        const DialogServices services{*m_user, m_support->Platform(), m_clock, m_pump,
                                      Diagnostics{m_support->Debug(), m_support->Trace()}};
        m_window = std::make_unique<MainWindow>(*m_support);
        m_boxes->SetOwner(m_window.get());
        m_dlg = std::make_unique<CTavelinDlg>(m_window->Controls(), services);
        (void)m_dlg->OnInitDialog();
        m_window->Show(*m_dlg);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    template <typename T>
    T& Child(const char* name) {
        T* child = m_window->findChild<T*>(QString::fromUtf8(name));
        if (child == nullptr) qFatal("no child %s", name);
        return *child;
    }

    void Click(const char* name) { QTest::mouseClick(&Child<QPushButton>(name), Qt::LeftButton); }

    void Browse(const QString& image) {
        m_windows->SetFile(std::filesystem::path(image.toStdString()));
        Click("btnBrowse");
    }

    [[nodiscard]] std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        for (const auto& row : m_window->MsgList().Rows()) texts.push_back(row.text);
        return texts;
    }

    [[nodiscard]] ui::ColorRef LastRowTextColor() const {
        return m_window->MsgList().m_itemColors.back().text_color;
    }

  private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_newer = m_dir.filePath(QStringLiteral("tern_v1.3.bin"));
        m_older = m_dir.filePath(QStringLiteral("tern_v1.1.bin"));
        WriteImage(m_newer.toStdString(), {0xE0, 0x01, 0x02, 0xC2, 0x13});
        WriteImage(m_older.toStdString(), {0xE0, 0x01, 0x02, 0xC2, 0x11});
    }

    void cleanup() {
        m_window.reset();
        m_dlg.reset();
        m_user.reset();
        m_windows.reset();
        m_boxes.reset();
        m_support.reset();
        m_wire.reset();
        m_bus.reset();
    }

    void opensWithTitleFirstRowAndIdleControls() {
        Open(OneController());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("KORVAN - F/W Update tools 1.0.1.18"));
        QCOMPARE(LogTexts(), std::vector<std::string>{"KORVAN - F/W Update tools 1.0.1.18"});
        QCOMPARE(LastRowTextColor(), ui::Rgb(0, 128, 0));
        QVERIFY(Child<QPushButton>("btnScanDevice").isEnabled());
        QVERIFY(!Child<QPushButton>("btnBrowse").isEnabled());
        QVERIFY(!Child<QPushButton>("btnStartUpdate").isEnabled());
        QVERIFY(Child<QComboBox>("comboBuiltinBin").isHidden());
        QCOMPARE(Child<QComboBox>("comboDevice").count(), 0);
    }

    void scanBrowseAndUpdateEndToEnd() {
        Open(OneController());
        Click("btnScanDevice");
        auto& devices = Child<QComboBox>("comboDevice");
        QCOMPARE(devices.count(), 1);
        QCOMPARE(devices.currentText(), QStringLiteral("Tern V1.2"));
        QCOMPARE(Child<QLineEdit>("editFwVersion").text(), QStringLiteral("e0,01,02,c2,12"));
        QCOMPARE(LastRowTextColor(), ui::Rgb(0, 0, 192));
        QVERIFY(Child<QPushButton>("btnBrowse").isEnabled());

        Browse(m_newer);
        QCOMPARE(Child<QLineEdit>("editBinPath").text(), m_newer);
        QVERIFY(Child<QPushButton>("btnStartUpdate").isEnabled());

        Click("btnStartUpdate");
        const std::vector<std::string> log = LogTexts();
        const std::vector<std::string> tail(log.end() - 4, log.end());
        QCOMPARE(tail, (std::vector<std::string>{"Do Erase", "Do Program", "Do Verify",
                                                 "Update Bin Done!"}));
        QCOMPARE(LastRowTextColor(), ui::Rgb(0, 128, 0));
        QCOMPARE(m_windows->Shown().back(), std::string("Tips"));
        QCOMPARE(devices.count(), 0);
        QVERIFY(devices.isEnabled());
        QVERIFY(Child<QPushButton>("btnScanDevice").isEnabled());
        QVERIFY(!Child<QPushButton>("btnStartUpdate").isEnabled());

        m_clock.SleepMs(5000);  // the controller restarts into its new firmware
        Click("btnScanDevice");
        QCOMPARE(devices.currentText(), QStringLiteral("Tern V1.3"));
    }

    void refusedImageLogsRedAndWarns() {
        Open(OneController());
        Click("btnScanDevice");
        Browse(m_older);
        QCOMPARE(LogTexts().back(), std::string(" Please select the newer firmware."));
        QCOMPARE(LastRowTextColor(), ui::Rgb(255, 0, 0));
        QCOMPARE(m_windows->Shown().back(), std::string("Warning"));
        QVERIFY(!Child<QPushButton>("btnStartUpdate").isEnabled());
        QCOMPARE(Child<QLineEdit>("editBinPath").text(), QString());
    }

    void failedUpdateOpensTheHelpDialog() {
        Open(OneController(/*reappear=*/false));
        Click("btnScanDevice");
        Browse(m_newer);
        Click("btnStartUpdate");
        QCOMPARE(LogTexts().back(), std::string("Something error, Do Retry!"));
        QCOMPARE(LastRowTextColor(), ui::Rgb(255, 0, 0));
        QCOMPARE(m_windows->Shown().back(), std::string("Help: If the update failure,"));
    }

    void closeIsRefusedWhileAnUpdateRuns() {
        Open(OneController());
        Click("btnScanDevice");
        Browse(m_newer);
        // Arrives through the run's own message pumping, in the middle of the run.
        QTimer::singleShot(0, m_window.get(), [this] { m_window->close(); });
        Click("btnStartUpdate");
        QCOMPARE(LogTexts().back(), std::string("Update Bin Done!"));
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_windows->Shown().size(), std::size_t{3});
        QCOMPARE(m_windows->Shown()[1], std::string("Notice: Warning"));  // the refusal
        QVERIFY(m_window->findChild<QDialog*>(QStringLiteral("noticeBox")) != nullptr);

        QVERIFY(m_window->close());  // idle again: closing is allowed
    }

    void droppedImageIsChecked() {
        Open(OneController());
        Click("btnScanDevice");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_newer)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(Child<QLineEdit>("editBinPath").text(), m_newer);
        QVERIFY(Child<QPushButton>("btnStartUpdate").isEnabled());
    }

    void dropIsRefusedWithARowSayingWhy_data() {
        QTest::addColumn<bool>("scanFirst");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("row");
        QTest::newRow("before a scan")
            << false << QStringLiteral("tern_v1.3.bin")
            << QStringLiteral("Dropped file ignored: scan and select a device first.");
        QTest::newRow("not a .bin file")
            << true << QStringLiteral("notes.txt")
            << QStringLiteral("Dropped file ignored: it is not a .bin file: notes.txt");
    }

    void dropIsRefusedWithARowSayingWhy() {
        QFETCH(bool, scanFirst);
        QFETCH(QString, file);
        QFETCH(QString, row);
        Open(OneController());
        if (scanFirst) Click("btnScanDevice");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_dir.filePath(file))});
        // Taken, so that the window can say why it is refused.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &drop);
        QCOMPARE(QString::fromStdString(LogTexts().back()), row);
        QCOMPARE(LastRowTextColor(), ui::Rgb(255, 0, 0));
        QCOMPARE(Child<QLineEdit>("editBinPath").text(), QString());
    }

    void aboutBoxFromTheHelpMenu() {
        Open(OneController());
        auto* about = m_window->findChild<QAction*>(QStringLiteral("actionAbout"));
        QVERIFY(about != nullptr);
        QCOMPARE(about->text(), QStringLiteral("&About Tavelin..."));
        about->trigger();
        QCOMPARE(m_windows->Shown(), std::vector<std::string>{"About"});
    }

    void escapeClosesTheIdleWindow() {
        Open(OneController());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window->findChild<QWidget*>(QStringLiteral("listMsg")), Qt::Key_Escape);
        QVERIFY(!m_window->isVisible());
    }

    void opensWithinA1024x768Screen() {
        Open(OneController());
        const QRect available = m_window->screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(1024, 768));
        const QRect frame = m_window->frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1x%2+%3+%4")
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(frame.x())
                                                           .arg(frame.y())));
        // Room was left for a window manager's frame, which the offscreen screen has not.
        QVERIFY(m_window->width() <= 1024 - 16);
        QVERIFY(m_window->height() <= 768 - 48);
        QVERIFY(Child<QWidget>("listMsg").height() > 0);
        QVERIFY(Child<QLineEdit>("editBinPath").width() > 0);
    }

    // Virtual time from "Do Program" to "Do Verify" of an update; when `interrupt`, the user
    // presses the close box and Help > About as the program pass starts.
    std::uint64_t ProgramPassUs(bool interrupt) {
        Open(OneController());
        Click("btnScanDevice");
        Browse(m_newer);
        m_passStartUs = 0;
        m_passEndUs = 0;
        m_window->MsgList().Subscribe([this, interrupt](std::size_t first, std::size_t) {
            const std::string& text = m_window->MsgList().Rows()[first].text;
            if (text == "Do Verify") m_passEndUs = m_clock.NowUs();
            if (text != "Do Program") return;
            m_passStartUs = m_clock.NowUs();
            // Both runs read the clock here, as reading it costs virtual time too.
            QTimer::singleShot(0, m_window.get(), [this, interrupt] {
                m_interruptUs = m_clock.NowUs();
                if (!interrupt) return;
                m_window->close();
                Child<QAction>("actionAbout").trigger();
            });
        });
        Click("btnStartUpdate");
        if (m_passStartUs == 0 || m_passEndUs <= m_passStartUs) qFatal("no program pass seen");
        return m_passEndUs - m_passStartUs;
    }

    void closeAndAboutDuringTheProgramPassDoNotHoldItUp() {
        const std::uint64_t undisturbed = ProgramPassUs(false);
        cleanup();
        const std::uint64_t disturbed = ProgramPassUs(true);
        QVERIFY(m_interruptUs >= m_passStartUs && m_interruptUs < m_passEndUs);
        QCOMPARE(disturbed, undisturbed);
        QVERIFY(m_window->isVisible());
        const std::vector<std::string>& shown = m_windows->Shown();
        QVERIFY(std::find(shown.begin(), shown.end(), "Notice: Warning") != shown.end());
        QVERIFY(std::find(shown.begin(), shown.end(), "About") == shown.end());
        QCOMPARE(LogTexts().back(), std::string("Update Bin Done!"));
    }

    void captureOfTheLastUpdateIsSavedFromTheLogMenu() {
        Open(OneController(/*reappear=*/false));  // the update fails: what support needs
        Click("btnScanDevice");                   // an earlier scan is not the update's
        const std::size_t before = m_wire->Trace().Records().size();
        // The scan that listed the controller is.
        Click("btnScanDevice");
        Browse(m_newer);
        Click("btnStartUpdate");
        const std::vector<usb::TransferRecord> run(
            m_wire->Trace().Records().begin() + static_cast<std::ptrdiff_t>(before),
            m_wire->Trace().Records().end());
        QVERIFY(!run.empty());
        Click("btnScanDevice");  // later transfers are not the update's

        QString file = m_dir.filePath(QStringLiteral("support.pcap"));
        m_window->Support().SetSaveFileAsker(
            [&](const QString&, const QString&, const QString&) { return file; });
        m_window->Support().SaveCaptureAction().trigger();

        std::string error;
        const auto packets = capture::ReadPcap(file.toStdString(), error);
        QVERIFY2(packets.has_value(), error.c_str());
        QCOMPARE(packets->size(), 2 * run.size());  // a submission and a completion each
        for (std::size_t i = 0; i < run.size(); ++i) {
            QCOMPARE((*packets)[2 * i].header.setup, run[i].setup.ToBytes());
        }
    }

    // The log's menu as it opens: which support entries it offers.
    [[nodiscard]] bool ExplainOffered() {
        auto* log = m_window->findChild<MsgListView*>(QStringLiteral("listMsg"));
        if (log == nullptr) qFatal("no log");
        emit log->menuAboutToShow();
        return m_window->Support().ExplainAction().isEnabled();
    }

    // Chooses "Explain the last update..." and reads the box it opens (caption and text),
    // then closes it; none: no box opened.
    [[nodiscard]] std::pair<QString, QString> ExplainBox() {
        std::pair<QString, QString> shown;
        QTimer::singleShot(0, m_window.get(), [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            shown = {box->windowTitle(), box->text()};
            box->accept();
        });
        m_window->Support().ExplainAction().trigger();
        return shown;
    }

    void explainIsOfferedOnlyOnceAnUpdateRan() {
        Open(OneController());
        QVERIFY(!ExplainOffered());
        Click("btnScanDevice");
        QVERIFY(!ExplainOffered());  // a scan is no update
        QCOMPARE(m_window->Support().ExplainAction().text(),
                 QStringLiteral("Explain the last update..."));
        Browse(m_newer);
        Click("btnStartUpdate");
        QVERIFY(ExplainOffered());
    }

    void explainTellsAFailedEraseInTheWindowsTerms() {
        sim::Scenario scenario = OneController();
        scenario.devices[0].faults.push_back({sim::FaultRule::Op::Write, 0x0444u});
        Open(scenario);
        Click("btnScanDevice");
        Browse(m_newer);
        Click("btnStartUpdate");
        QVERIFY(ExplainOffered());
        const auto [caption, text] = ExplainBox();
        QCOMPARE(caption, QStringLiteral("Explain the last update"));
        QVERIFY2(text.startsWith(QStringLiteral("Update of ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(Tern V1.2): failed at erase.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Address: register 0x0444")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("click \"Scan Device\", choose \"Unknown "
                                              "device0\" in the device list")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\"Start Update\"")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("tavelin-cli")), qPrintable(text));
    }

    void explainTellsAGoodUpdateCompleted() {
        Open(OneController());
        Click("btnScanDevice");
        Browse(m_newer);
        Click("btnStartUpdate");
        QCOMPARE(LogTexts().back(), std::string("Update Bin Done!"));
        const QString text = ExplainBox().second;
        QVERIFY2(text.contains(QStringLiteral("(Tern V1.2): completed.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Nothing to do")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("tavelin-cli")), qPrintable(text));
    }

    void diagnosticsAreSavedFromTheLogMenu() {
        Open(OneController(/*reappear=*/false));
        Click("btnScanDevice");
        Browse(m_newer);
        Click("btnStartUpdate");
        QString file = m_dir.filePath(QStringLiteral("diagnostics.txt"));
        m_window->Support().SetSaveFileAsker(
            [&](const QString&, const QString&, const QString&) { return file; });
        m_window->Support().SaveDiagnosticsAction().trigger();
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("Program: ")), qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("\n\n") +
                              QString::fromStdString(m_support->DiagnosticsText())));
        QVERIFY(m_support->DiagnosticsText().find("[ORV]") != std::string::npos);
    }

    void logGrowsWithTheWindow() {
        Open(OneController());
        auto* log = m_window->findChild<QWidget*>(QStringLiteral("listMsg"));
        const QSize before = log->size();
        m_window->resize(m_window->width() + 100, m_window->height() + 50);
        QTRY_COMPARE(log->size(), before + QSize(100, 50));
        // It opened fitted to the 1024 x 768 screen, a little above its smallest size.
        m_window->resize(m_window->width() - 200, m_window->height() - 150);
        QTRY_COMPARE(log->size(), before - QSize(100, 100));
        // Never so small that the log or the path box disappear.
        m_window->resize(10, 10);
        QTRY_VERIFY(m_window->width() > 10);
        QVERIFY(log->height() > 0);
        QVERIFY(Child<QLineEdit>("editBinPath").width() > 0);
    }
};

QTEST_MAIN(TestMainWindow)
#include "main_window_test.moc"
