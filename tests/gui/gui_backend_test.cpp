// SPDX-License-Identifier: Apache-2.0
// The backend the window programs start on: the choice the command-line tool makes too.
#include "gui/gui_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_file.h"

namespace tavelin::gui {
namespace {

using ::testing::HasSubstr;

TEST(GuiBackend, BuiltInSimulationRunsOnTheRealClock) {
    GuiOptions options;
    options.simulate = true;
    std::string error;
    auto backend = CreateGuiBackend(options, error);
    ASSERT_TRUE(backend.has_value()) << error;
    EXPECT_TRUE(backend->simulated);
    EXPECT_NE(backend->platform, nullptr);
    EXPECT_NE(dynamic_cast<RealClock*>(backend->clock.get()), nullptr);
}

TEST(GuiBackend, VirtualScenarioSharesAVirtualClock) {
    GuiOptions options;
    options.simulate = true;
    options.scenario = testing::WriteTestText(
        "virtual.json", R"({"clock": "virtual", "devices": [{"mode": "bootloader"}]})");
    std::string error;
    auto backend = CreateGuiBackend(options, error);
    ASSERT_TRUE(backend.has_value()) << error;
    EXPECT_NE(dynamic_cast<VirtualClock*>(backend->clock.get()), nullptr);
}

TEST(GuiBackend, UnreadableScenarioIsReportedByName) {
    GuiOptions options;
    options.simulate = true;
    options.scenario = "/nonexistent/two-controllers.json";
    std::string error;
    EXPECT_FALSE(CreateGuiBackend(options, error).has_value());
    // Worded as the command-line tool words it, the file named once.
    EXPECT_THAT(error, HasSubstr("cannot use the scenario /nonexistent/two-controllers.json: "));
}

}  // namespace
}  // namespace tavelin::gui
