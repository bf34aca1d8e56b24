// SPDX-License-Identifier: Apache-2.0
// The command line of the window program, and the program's answer to it without a display.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "gui/gui_options.h"

using tavelin::gui::ImmediateAnswer;
using tavelin::gui::ParseGuiOptions;

Q_DECLARE_METATYPE(std::vector<std::string>)

class TestGuiOptions : public QObject {
    Q_OBJECT

  private slots:
    void parses_data() {
        QTest::addColumn<std::vector<std::string>>("args");
        QTest::addColumn<bool>("simulate");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("demoImages");
        QTest::newRow("nothing: real USB") << std::vector<std::string>{} << false << QString() << 0;
        QTest::newRow("built-in simulation")
            << std::vector<std::string>{"--simulate"} << true << QString() << 0;
        QTest::newRow("scenario file") << std::vector<std::string>{"--simulate", "two.json"} << true
                                       << QStringLiteral("two.json") << 0;
        QTest::newRow("demo after simulate")
            << std::vector<std::string>{"--simulate", "--demo-script", "a.bin", "--demo-script",
                                        "b.bin"}
            << true << QString() << 2;
        QTest::newRow("toolkit options are let through")
            << std::vector<std::string>{"-platform", "offscreen", "-reverse", "--simulate"} << true
            << QString() << 0;
    }

    void parses() {
        QFETCH(std::vector<std::string>, args);
        QFETCH(bool, simulate);
        QFETCH(QString, scenario);
        QFETCH(int, demoImages);
        std::string error;
        const auto options = ParseGuiOptions(args, error);
        QVERIFY(options.has_value());
        QCOMPARE(options->simulate, simulate);
        QCOMPARE(QString::fromStdString(options->scenario.value_or("").string()), scenario);
        QCOMPARE(static_cast<int>(options->demoImages.size()), demoImages);
    }

    void supportOptions() {
        std::string error;
        const auto options =
            ParseGuiOptions({"-v", "--capture", "run.pcap", "--simulate", "s.json"}, error);
        QVERIFY(options.has_value());
        QVERIFY(options->verbose);
        QCOMPARE(QString::fromStdString(options->capture.value_or("").string()),
                 QStringLiteral("run.pcap"));
        QCOMPARE(QString::fromStdString(options->scenario.value_or("").string()),
                 QStringLiteral("s.json"));
        QVERIFY(ParseGuiOptions({"--help"}, error)->help);
    }

    void refuses_data() {
        QTest::addColumn<std::vector<std::string>>("args");
        QTest::newRow("unknown option") << std::vector<std::string>{"--simulte"};
        QTest::newRow("stray argument") << std::vector<std::string>{"image.bin"};
        QTest::newRow("demo without image") << std::vector<std::string>{"--demo-script"};
        QTest::newRow("capture without file") << std::vector<std::string>{"--capture"};
    }

    void refuses() {
        QFETCH(std::vector<std::string>, args);
        std::string error;
        QVERIFY(!ParseGuiOptions(args, error).has_value());
        QVERIFY(!error.empty());
    }

    // Answered before QApplication exists, so these work without a display.
    void answers_immediately_data() {
        QTest::addColumn<std::vector<std::string>>("args");
        QTest::addColumn<QString>("answer");
        QTest::newRow("version") << std::vector<std::string>{"--version"}
                                 << QStringLiteral("tavelin " TAVELIN_PRODUCT_VERSION "\n");
        QTest::newRow("version after simulate")
            << std::vector<std::string>{"--simulate", "--version"}
            << QStringLiteral("tavelin " TAVELIN_PRODUCT_VERSION "\n");
        QTest::newRow("help") << std::vector<std::string>{"-h"}
                              << QString::fromLatin1(tavelin::gui::kUsage);
    }

    void answers_immediately() {
        QFETCH(std::vector<std::string>, args);
        QFETCH(QString, answer);
        const auto text = ImmediateAnswer(args);
        QVERIFY(text.has_value());
        QCOMPARE(QString::fromStdString(*text), answer);
    }

    void window_wanted() {
        QVERIFY(!ImmediateAnswer({}).has_value());
        QVERIFY(!ImmediateAnswer({"--simulate", "two.json"}).has_value());
    }

    // The program itself, with no display and no toolkit platform chosen.
    void withoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrStart");
        QTest::addColumn<int>("stderrLines");
        QTest::newRow("misspelt option: usage")
            << QStringList{QStringLiteral("--simualte")} << 2
            << QStringLiteral("tavelin: unknown argument \"--simualte\"\nUsage: tavelin") << 7;
        QTest::newRow("no display: one line")
            << QStringList{QStringLiteral("--simulate")} << 1
            << QStringLiteral("tavelin: no display to open the window on") << 1;
    }

    void withoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrStart);
        QFETCH(int, stderrLines);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TAVELIN_GUI_EXE), args);
        QVERIFY(program.waitForFinished(60'000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(errors.startsWith(stderrStart), qPrintable(errors));
        QCOMPARE(errors.count(QLatin1Char('\n')), stderrLines);
    }
};

QTEST_MAIN(TestGuiOptions)
#include "gui_options_test.moc"
