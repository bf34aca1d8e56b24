// SPDX-License-Identifier: Apache-2.0
// The backend the window program starts on.
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "gui/gui_backend.h"

using namespace tavelin;
using namespace tavelin::gui;

class TestGuiBackend : public QObject {
    Q_OBJECT

  private slots:
    void builtInSimulationRunsOnTheRealClock() {
        GuiOptions options;
        options.simulate = true;
        std::string error;
        auto backend = CreateGuiBackend(options, error);
        QVERIFY(backend.has_value());
        QVERIFY(backend->simulated);
        QVERIFY(backend->platform != nullptr);
        QVERIFY(dynamic_cast<RealClock*>(backend->clock.get()) != nullptr);
    }

    void virtualScenarioSharesAVirtualClock() {
        QTemporaryDir dir;
        const std::string file = dir.filePath(QStringLiteral("virtual.json")).toStdString();
        std::ofstream(file) << R"({"clock": "virtual", "devices": [{"mode": "bootloader"}]})";
        GuiOptions options;
        options.simulate = true;
        options.scenario = file;
        std::string error;
        auto backend = CreateGuiBackend(options, error);
        QVERIFY2(backend.has_value(), error.c_str());
        QVERIFY(dynamic_cast<VirtualClock*>(backend->clock.get()) != nullptr);
    }

    void unreadableScenarioIsReportedByName() {
        GuiOptions options;
        options.simulate = true;
        options.scenario = "/nonexistent/two-controllers.json";
        std::string error;
        QVERIFY(!CreateGuiBackend(options, error).has_value());
        QVERIFY2(error.find("/nonexistent/two-controllers.json") != std::string::npos,
                 error.c_str());
    }
};

QTEST_MAIN(TestGuiBackend)
#include "gui_backend_test.moc"
