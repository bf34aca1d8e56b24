// The command line of the window program.
#include <QTest>

#include "gui/gui_options.h"

using tavelin::gui::ImmediateAnswer;
using tavelin::gui::ParseGuiOptions;

// Feeds argument lists to ParseGuiOptions and ImmediateAnswer and checks what they make of them. A
// slot whose name ends in _data fills a table, and the slot of the same name without it runs once
// per row; QFETCH finds a column by name, so the variables must be called as the columns are.
// Registering the vector with Qt's meta type system is what lets a column hold an argument list.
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
        // The word after --simulate is an option here, so it is not taken as a scenario; the word
        // after either --demo-script is its image, which makes two.
        QTest::newRow("demo after simulate")
            << std::vector<std::string>{"--simulate", "--demo-script", "a.bin", "--demo-script",
                                        "b.bin"}
            << true << QString() << 2;
    }

    void parses() {
        QFETCH(std::vector<std::string>, args);
        QFETCH(bool, simulate);
        QFETCH(QString, scenario);
        QFETCH(int, demoImages);
        std::string error;
        const auto options = ParseGuiOptions(args, error);
        // Ends the slot on failure, so the lines below may use the value.
        QVERIFY(options.has_value());
        QCOMPARE(options->simulate, simulate);
        // A scenario that was not given turns into an empty string, which equals the rows'
        // QString().
        QCOMPARE(QString::fromStdString(options->scenario.value_or("").string()), scenario);
        QCOMPARE(static_cast<int>(options->demoImages.size()), demoImages);
    }

    void refuses_data() {
        QTest::addColumn<std::vector<std::string>>("args");
        // A misspelt option is refused with an error, not passed over.
        QTest::newRow("unknown option") << std::vector<std::string>{"--simulte"};
        QTest::newRow("stray argument") << std::vector<std::string>{"image.bin"};
        QTest::newRow("demo without image") << std::vector<std::string>{"--demo-script"};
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
                                 << QStringLiteral(TAVELIN_PRODUCT_TITLE "\n");
        QTest::newRow("version after simulate")
            << std::vector<std::string>{"--simulate", "--version"}
            << QStringLiteral(TAVELIN_PRODUCT_TITLE "\n");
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
        // Neither an empty command line nor a simulation asks for a text, so the result has no
        // value.
        QVERIFY(!ImmediateAnswer({}).has_value());
        QVERIFY(!ImmediateAnswer({"--simulate", "two.json"}).has_value());
    }
};

QTEST_MAIN(TestGuiOptions)
#include "test_gui_options.moc"
