// SPDX-License-Identifier: Apache-2.0
// The window program's --capture and stop signals, run as a process on the offscreen
// platform: the capture checked before the window, streamed while it runs, completed when it
// ends; a run that no stop signal cuts short, stop signals its parent left blocked, a closed
// stderr, and a kill that leaves a readable capture.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "capture/pcap_reader.h"
#include "capture/pcap_writer.h"

namespace {

namespace fs = std::filesystem;
using tavelin::PathFromUtf8;

constexpr int kStartMs = 60'000;
constexpr int kRunMs = 120'000;
constexpr int kPollMs = 20;
constexpr std::uint16_t kEraseCommandRegister = 0xF0F1;

// One Tern V1.2 whose erase, program and verify take real time, so a run lasts seconds.
constexpr const char* kSlowTern = R"({"timing": {"busy_us": {"erase": 20000, "program": 20000,
    "verify": 5000}}, "devices": [{"mode": "application", "identity": "E0 01 02 C2 12"}]})";
constexpr const char* kQuickTern = R"({"clock": "virtual", "devices": [
    {"mode": "application", "identity": "E0 01 02 C2 12"}]})";

QString Native(const fs::path& path) {
    return QString::fromStdString(tavelin::Utf8FromPath(path));
}

fs::path Write(const fs::path& path, const std::string& text) {
    QFile file(Native(path));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", path.c_str());
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

fs::path Sample(const char* name) {
    return fs::path(TAVELIN_SAMPLES_DIR) / name;
}

std::optional<fs::path> PartialIn(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".partial") return entry.path();
    }
    return std::nullopt;
}

// Whole records only: a file still being written may end in the middle of one.
std::optional<std::vector<tavelin::capture::PcapPacket>> Packets(const fs::path& file) {
    std::string error;
    return tavelin::capture::ReadPcap(file, error);
}

// The capture is open (its header written) before the window is, and the stop signals are
// watched before that.
bool WaitForTheCaptureHeader(const fs::path& dir) {
    for (int waited = 0; waited < kRunMs; waited += kPollMs) {
        if (const auto partial = PartialIn(dir); partial && Packets(*partial)) return true;
        QTest::qWait(kPollMs);
    }
    return false;
}

bool HasEraseCommand(const std::vector<tavelin::capture::PcapPacket>& packets) {
    return std::any_of(packets.begin(), packets.end(), [](const auto& packet) {
        const auto& setup = packet.header.setup;
        return packet.header.type == 'S' && setup[0] == 0x40 &&
               (setup[4] | (setup[5] << 8)) == kEraseCommandRegister;
    });
}

char ProcessState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return '?';
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : '?';
}

class Window {
  public:
    // `inTheChild` runs in the new process just before the program starts: what its parent
    // left it (a blocked signal, a closed descriptor).
    explicit Window(const QStringList& args, const std::function<void()>& inTheChild = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        if (inTheChild) m_process.setChildProcessModifier(inTheChild);
        m_process.start(QStringLiteral(TAVELIN_GUI_EXE), args);
        if (!m_process.waitForStarted(kStartMs)) qFatal("tavelin did not start");
    }
    ~Window() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kStartMs);
        }
    }

    // Waits until the run has sent its first erase command, then stops the process there.
    [[nodiscard]] bool StopInTheErasePass(const fs::path& dir) {
        for (int waited = 0; waited < kRunMs; waited += kPollMs) {
            const auto partial = PartialIn(dir);
            if (partial) {
                const auto packets = Packets(*partial);
                if (packets && HasEraseCommand(*packets)) return Stop();
            }
            if (m_process.state() == QProcess::NotRunning) return false;
            QTest::qWait(kPollMs);
        }
        return false;
    }
    void Signal(int number) const { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    [[nodiscard]] bool WaitForOutput(const QString& line) {
        for (int waited = 0; waited < kRunMs; waited += kPollMs) {
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
            if (m_out.contains(line)) return true;
            if (!m_process.waitForReadyRead(kPollMs) && m_process.state() == QProcess::NotRunning) {
                m_out += QString::fromUtf8(m_process.readAllStandardOutput());
                return m_out.contains(line);
            }
        }
        return false;
    }
    [[nodiscard]] bool Finished() { return m_process.waitForFinished(kRunMs); }
    [[nodiscard]] QProcess& Process() { return m_process; }
    [[nodiscard]] QString Out() {
        return m_out += QString::fromUtf8(m_process.readAllStandardOutput());
    }
    [[nodiscard]] QString Err() { return QString::fromUtf8(m_process.readAllStandardError()); }

  private:
    [[nodiscard]] bool Stop() {
        Signal(SIGSTOP);
        for (int waited = 0; waited < kStartMs; waited += kPollMs) {
            if (ProcessState(m_process.processId()) == 'T') return true;
            QTest::qWait(kPollMs);
        }
        return false;
    }

    QProcess m_process;
    QString m_out;
};

}  // namespace

class TestGuiCapture : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_temp;

    fs::path Dir(const char* name) {
        fs::path dir = PathFromUtf8(m_temp.filePath(QString::fromUtf8(name)).toStdString());
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }

  private slots:
    void badCaptureIsRefusedInABoxBeforeTheWindow_data() {
        QTest::addColumn<QString>("capture");  // in the test's directory; absolute as is
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << "nope/run.pcap"
                                        << "does not exist";
        QTest::newRow("directory") << "."
                                   << "is a directory";
        QTest::newRow("read-only place") << "read-only/run.pcap"
                                         << "Permission denied";
        QTest::newRow("the image") << "image.bin"
                                   << "is the firmware image itself";
        QTest::newRow("the scenario") << "scenario.json"
                                      << "is the scenario file itself";
    }

    void badCaptureIsRefusedInABoxBeforeTheWindow() {
        QFETCH(QString, capture);
        QFETCH(QString, message);
        const fs::path dir = Dir("refused");
        const fs::path scenario = Write(dir / "scenario.json", kQuickTern);
        const fs::path image = dir / "image.bin";
        fs::copy_file(Sample("tern_v1.3.bin"), image);
        fs::path target = dir / capture.toStdString();
        if (capture.startsWith(QStringLiteral("read-only"))) {
            fs::create_directory(dir / "read-only");
            fs::permissions(dir / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
            // Root writes anywhere but in /sys.
            if (::geteuid() == 0) target = "/sys/tavelin-capture.pcap";
        }
        Window window({QStringLiteral("--simulate"), Native(scenario), QStringLiteral("--capture"),
                       Native(target), QStringLiteral("--demo-script"), Native(image)});
        QVERIFY(window.Finished());
        std::error_code ignored;  // only the read-only row made it
        fs::permissions(dir / "read-only", fs::perms::owner_all, ignored);
        QCOMPARE(window.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.Process().exitCode(), 2);
        const QString out = window.Out();
        QVERIFY2(out.startsWith(QStringLiteral("demo: box: cannot capture into ")),
                 qPrintable(out));
        QVERIFY2(out.contains(message), qPrintable(out));
        QVERIFY2(!out.contains(QStringLiteral("demo: done")), "the window never opened");
        QVERIFY(window.Err().contains(message));
        QVERIFY(!PartialIn(dir));
        QVERIFY(fs::file_size(image) == fs::file_size(Sample("tern_v1.3.bin")));
    }

    void aKilledWindowLeavesACaptureReadableToItsLastTransfer() {
        const fs::path dir = Dir("killed");
        const fs::path scenario = Write(dir / "scenario.json", kSlowTern);
        const fs::path capture = dir / "run.pcap";
        Window window({QStringLiteral("--simulate"), Native(scenario), QStringLiteral("--capture"),
                       Native(capture), QStringLiteral("--demo-script"),
                       Native(Sample("tern_v1.3.bin"))});
        QVERIFY(window.StopInTheErasePass(dir));
        const fs::path partial = *PartialIn(dir);
        const auto sizeAtTheKill = fs::file_size(partial);
        window.Signal(SIGKILL);
        QVERIFY(window.Finished());
        QCOMPARE(window.Process().exitStatus(), QProcess::CrashExit);
        QCOMPARE(fs::file_size(partial), sizeAtTheKill);
        const auto packets = Packets(partial);
        QVERIFY2(packets.has_value(), "every record whole, up to the last transfer");
        QVERIFY(HasEraseCommand(*packets));
        QCOMPARE(packets->size() % 2, std::size_t{0});
        QCOMPARE(packets->back().header.type, 'C');
        QVERIFY(!fs::exists(capture));
    }

    void stopSignalsDuringARunAreRefusedAndTheRunCompletes() {
        const fs::path dir = Dir("refusing");
        const fs::path scenario = Write(dir / "scenario.json", kSlowTern);
        const fs::path capture = dir / "run.pcap";
        Window window({QStringLiteral("--simulate"), Native(scenario), QStringLiteral("--capture"),
                       Native(capture), QStringLiteral("--demo-script"),
                       Native(Sample("tern_v1.3.bin"))});
        // Stopped in the middle of the run, so the signals are taken while it goes on.
        QVERIFY(window.StopInTheErasePass(dir));
        for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) window.Signal(number);
        window.Signal(SIGCONT);
        QVERIFY2(window.WaitForOutput(QStringLiteral("demo: done")), qPrintable(window.Out()));
        QCOMPARE(window.Process().state(), QProcess::Running);
        // Outside the run a stop ends the program, its capture completed.
        window.Signal(SIGTERM);
        QVERIFY(window.Finished());
        QCOMPARE(window.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.Process().exitCode(), 0);
        const QString errors = window.Err();
        for (const char* name : {"Ctrl-C (SIGINT)", "SIGTERM", "SIGHUP", "SIGQUIT"}) {
            QVERIFY2(errors.contains(QStringLiteral("Not stopping the update on %1: stopping now "
                                                    "would leave the controller unusable.")
                                         .arg(QString::fromLatin1(name))),
                     qPrintable(errors));
        }
        QVERIFY(!PartialIn(dir));
        const auto packets = Packets(capture);
        QVERIFY(packets.has_value());
        // The last scan reads the identity of the new firmware: the run was not cut short.
        const std::vector<std::uint8_t> newIdentity{0xE0, 0x01, 0x02, 0xC2, 0x13};
        QVERIFY(std::any_of(packets->begin(), packets->end(),
                            [&](const auto& packet) { return packet.payload == newIdentity; }));
    }

    void aStopSignalOutsideARunEndsTheProgramWithItsCapture_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGQUIT") << SIGQUIT;
    }

    void aStopSignalOutsideARunEndsTheProgramWithItsCapture() {
        QFETCH(int, number);
        const fs::path dir = Dir("idle");
        const fs::path scenario = Write(dir / "scenario.json", kQuickTern);
        const fs::path capture = dir / "run.pcap";
        Window window({QStringLiteral("--simulate"), Native(scenario), QStringLiteral("--capture"),
                       Native(capture)});
        QVERIFY(WaitForTheCaptureHeader(dir));
        window.Signal(number);
        QVERIFY(window.Finished());
        QCOMPARE(window.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.Process().exitCode(), 0);
        QVERIFY(!PartialIn(dir));
        QVERIFY2(Packets(capture).has_value(), "completed under its final name");
    }

    // A service manager may start the program with the stop signals blocked: it must still
    // take them, here the one such a manager sends.
    void stopSignalsItsParentLeftBlockedStillEndTheProgram() {
        const fs::path dir = Dir("blocked");
        const fs::path scenario = Write(dir / "scenario.json", kQuickTern);
        const fs::path capture = dir / "run.pcap";
        Window window({QStringLiteral("--simulate"), Native(scenario), QStringLiteral("--capture"),
                       Native(capture)},
                      [] {
                          sigset_t stops;
                          sigemptyset(&stops);
                          for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                              sigaddset(&stops, number);
                          ::sigprocmask(SIG_BLOCK, &stops, nullptr);
                      });
        QVERIFY(WaitForTheCaptureHeader(dir));
        window.Signal(SIGTERM);
        QVERIFY2(window.Finished(), "SIGTERM was not taken");
        QCOMPARE(window.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.Process().exitCode(), 0);
        QVERIFY2(Packets(capture).has_value(), "completed under its final name");
    }

    // Under a file size limit the capture outgrows (`ulimit -f`, SIGXFSZ at its default
    // action): the capture fails as on a full disk, the run is not cut short.
    void aFileSizeLimitFailsTheCaptureNotTheRun() {
        const fs::path dir = Dir("limited");
        const fs::path scenario = Write(dir / "scenario.json", kQuickTern);
        const fs::path capture = dir / "run.pcap";
        Window window(
            {QStringLiteral("--simulate"), Native(scenario), QStringLiteral("--capture"),
             Native(capture), QStringLiteral("--demo-script"), Native(Sample("tern_v1.3.bin"))},
            [] {
                ::signal(SIGXFSZ, SIG_DFL);
                const rlimit small{rlim_t{64} * 1024, rlim_t{64} * 1024};
                ::setrlimit(RLIMIT_FSIZE, &small);
            });
        QVERIFY2(window.WaitForOutput(QStringLiteral("demo: done")), qPrintable(window.Out()));
        window.Signal(SIGTERM);
        QVERIFY(window.Finished());
        QCOMPARE(window.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.Process().exitCode(), 5);
        QVERIFY2(window.Out().contains(QStringLiteral("demo: box: the capture is incomplete")),
                 qPrintable(window.Out()));
        QVERIFY(!fs::exists(capture));
    }

    // The final name is taken while the window runs (a folder that is not empty): the
    // capture cannot be completed, which a box and the exit code say, and what was recorded
    // stays readable under its temporary name.
    void aCaptureThatCannotTakeItsNameIsToldAndExitsFive() {
        const fs::path dir = Dir("name taken");
        const fs::path scenario = Write(dir / "scenario.json", kQuickTern);
        const fs::path capture = dir / "run.pcap";
        Window window({QStringLiteral("--simulate"), Native(scenario), QStringLiteral("--capture"),
                       Native(capture), QStringLiteral("--demo-script"),
                       Native(Sample("tern_v1.3.bin"))});
        QVERIFY2(window.WaitForOutput(QStringLiteral("demo: done")), qPrintable(window.Out()));
        fs::create_directories(capture / "taken");
        window.Signal(SIGTERM);
        QVERIFY(window.Finished());
        QCOMPARE(window.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.Process().exitCode(), 5);
        const QString out = window.Out();
        QVERIFY2(out.contains(QStringLiteral("demo: box: cannot rename the capture ")),
                 qPrintable(out));
        QVERIFY(window.Err().contains(QStringLiteral("cannot rename the capture ")));
        const auto partial = PartialIn(dir);
        QVERIFY(partial.has_value());
        const auto packets = Packets(*partial);
        QVERIFY2(packets.has_value() && HasEraseCommand(*packets), "the run is all there");
    }

    // Started with stderr closed (`2>&-`) and -v: descriptor 2 is the null device, so the
    // diagnostics go nowhere instead of into whatever the program opened first (the toolkit's
    // display connection or event descriptors, the capture).
    void aClosedStderrIsNoPlaceForTheDiagnostics() {
        const fs::path dir = Dir("no stderr");
        const fs::path scenario = Write(dir / "scenario.json", kQuickTern);
        const fs::path capture = dir / "run.pcap";
        Window window({QStringLiteral("-v"), QStringLiteral("--simulate"), Native(scenario),
                       QStringLiteral("--capture"), Native(capture),
                       QStringLiteral("--demo-script"), Native(Sample("tern_v1.3.bin"))},
                      [] { ::close(STDERR_FILENO); });
        QVERIFY2(window.WaitForOutput(QStringLiteral("demo: done")), qPrintable(window.Out()));
        std::error_code gone;
        const fs::path standardError = fs::read_symlink(
            "/proc/" + std::to_string(window.Process().processId()) + "/fd/2", gone);
        QCOMPARE(QString::fromStdString(standardError.string()), QStringLiteral("/dev/null"));
        window.Signal(SIGTERM);
        QVERIFY(window.Finished());
        QCOMPARE(window.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.Process().exitCode(), 0);
        const auto packets = Packets(capture);
        QVERIFY2(packets.has_value(), "records only, no text between them");
        QVERIFY(HasEraseCommand(*packets));
    }

    // Names of the CLI's table (固件_v1.3.bin, café.bin, a blank): a path is UTF-8 text on the
    // command line, and each reaches the file system as it was written.
    void nonAsciiPathsWork() {
        const fs::path dir = Dir("名前 ü");
        const fs::path scenario = Write(dir / PathFromUtf8("café scenario.json"), kQuickTern);
        const fs::path image = dir / PathFromUtf8("固件_v1.3.bin");
        fs::copy_file(Sample("tern_v1.3.bin"), image);
        const fs::path capture = dir / PathFromUtf8("café 固件.pcap");
        Window window({QStringLiteral("--simulate"), Native(scenario), QStringLiteral("--capture"),
                       Native(capture), QStringLiteral("--demo-script"), Native(image)});
        QVERIFY2(window.WaitForOutput(QStringLiteral("demo: done")), qPrintable(window.Out()));
        window.Signal(SIGTERM);
        QVERIFY(window.Finished());
        QCOMPARE(window.Process().exitCode(), 0);
        const auto packets = Packets(capture);
        QVERIFY2(packets.has_value(), "the capture under its exact name");
        QVERIFY2(HasEraseCommand(*packets), "the image was read and flashed");
    }
};

QTEST_MAIN(TestGuiCapture)
#include "gui_capture_test.moc"
