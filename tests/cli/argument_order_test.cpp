// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/argument_order.h"
#include "cli/nearest_name.h"

namespace tavelin::cli::test {
namespace {

using Words = std::vector<std::string>;

// A small tool shaped as tavelin-cli is: an optional-valued global, a required-valued one, a
// flag, and commands with and without a required-valued option.
struct SmallTool {
    SmallTool() {
        app.add_option("--simulate", scenario)->expected(0, 1)->type_name("[SCENARIO.json]");
        app.add_flag("-v,--verbose", verbose);
        app.add_option("--capture", capture)->type_name("FILE.pcap");
        app.set_version_flag("--version", "1");
        app.add_subcommand("list")->add_flag("--json", json);
        CLI::App* update = app.add_subcommand("update");
        update->add_option("IMAGE", image);
        update->add_option("--device", device);
        update->add_flag("--all", all);
        app.add_subcommand("help")->add_option("COMMAND", image);
    }
    CLI::App app{"", "tavelin-cli"};
    std::string scenario, capture, image, device;
    bool verbose = false, json = false, all = false;
};

struct OrderRow {
    const char* name;
    Words given;
    Words ordered;  // empty: an error is expected
    std::string error;
};

class ArgumentOrderTest : public ::testing::TestWithParam<OrderRow> {};

TEST_P(ArgumentOrderTest, OrdersOrNamesTheFault) {
    const SmallTool tool;
    const OrderedArguments result = OrderArguments(ReadCommandTables(tool.app), GetParam().given);
    EXPECT_EQ(result.error, GetParam().error);
    EXPECT_EQ(result.args, GetParam().ordered);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ArgumentOrderTest,
    ::testing::Values(
        // What scripts write today stays as it is.
        OrderRow{"GlobalsFirst",
                 {"--simulate", "s.json", "-v", "list"},
                 {"--simulate", "s.json", "-v", "list"},
                 ""},
        OrderRow{"BareSimulateBeforeCommand",
                 {"--simulate", "update", "fw.bin"},
                 {"--simulate", "update", "fw.bin"},
                 ""},
        OrderRow{"Version", {"--version"}, {"--version"}, ""},
        // Globals after the command move in front of it, with the value they need.
        OrderRow{"GlobalsAfter", {"list", "--simulate", "-v"}, {"--simulate", "-v", "list"}, ""},
        OrderRow{"CaptureAfter",
                 {"update", "fw.bin", "--capture", "c.pcap", "--all"},
                 {"--capture", "c.pcap", "update", "fw.bin", "--all"},
                 ""},
        // After the command a bare --simulate takes no value: the image stays the command's.
        OrderRow{"SimulateLeavesTheImage",
                 {"update", "--simulate", "fw.bin"},
                 {"--simulate", "update", "fw.bin"},
                 ""},
        OrderRow{"SimulateWithItsScenario",
                 {"update", "--simulate=s.json", "fw.bin"},
                 {"--simulate=s.json", "update", "fw.bin"},
                 ""},
        // An option's value is never taken for an option, nor moved.
        OrderRow{"ValueLikeAnOption",
                 {"update", "fw.bin", "--device", "-v"},
                 {"update", "fw.bin", "--device", "-v"},
                 ""},
        OrderRow{"NegativeNumber",
                 {"update", "fw.bin", "--device", "-1"},
                 {"update", "fw.bin", "--device", "-1"},
                 ""},
        OrderRow{"AfterDoubleDash", {"update", "--", "-v"}, {"update", "--", "-v"}, ""},
        OrderRow{"Help", {"help"}, {"--help"}, ""},
        OrderRow{"HelpOfACommand", {"-v", "help", "update"}, {"update", "--help"}, ""},
        OrderRow{"UnknownCommand", {"lst"}, {}, "unknown command 'lst'; did you mean 'list'?"},
        OrderRow{"UnknownCommandAfterSimulate",
                 {"--simulate", "lsit"},
                 {},
                 "unknown command 'lsit'; did you mean 'list'?"},
        OrderRow{"ScenarioThenUnknownCommand",
                 {"--simulate", "s.json", "updte"},
                 {},
                 "unknown command 'updte'; did you mean 'update'?"},
        OrderRow{"NothingNear",
                 {"frobnicate"},
                 {},
                 "unknown command 'frobnicate'; run 'tavelin-cli help' for the commands."},
        OrderRow{"HelpOfAnUnknownCommand",
                 {"help", "udpate"},
                 {},
                 "unknown command 'udpate'; did you mean 'update'?"},
        OrderRow{
            "NoCommand", {"-v"}, {}, "no command given; run 'tavelin-cli help' for the commands."},
        OrderRow{"OptionTypo",
                 {"update", "--devcie", "0", "fw.bin"},
                 {},
                 "unknown option '--devcie'; did you mean '--device'?"},
        OrderRow{"GlobalOptionTypoAfterCommand",
                 {"list", "--verbsoe"},
                 {},
                 "unknown option '--verbsoe'; did you mean '--verbose'?"},
        OrderRow{"TypoWithInlineValue",
                 {"update", "--devcie=0"},
                 {},
                 "unknown option '--devcie'; did you mean '--device'?"},
        OrderRow{"AnotherCommandsOption",
                 {"list", "--device", "0"},
                 {},
                 "unknown option '--device'; run 'tavelin-cli help list' for the options."},
        OrderRow{"GlobalTypoBeforeCommand",
                 {"--simualte", "list"},
                 {},
                 "unknown option '--simualte'; did you mean '--simulate'?"},
        OrderRow{"CaptureWithoutFile",
                 {"list", "--capture"},
                 {},
                 "--capture needs a value (FILE.pcap)."}),
    [](const auto& info) { return std::string(info.param.name); });

struct NearRow {
    const char* word;
    std::optional<std::string> nearest;
};

class NearestNameTest : public ::testing::TestWithParam<NearRow> {};

TEST_P(NearestNameTest, SuggestsOnlyWhatIsNear) {
    const std::vector<std::string> names{"list",     "info",  "check", "update",
                                         "--device", "--all", "-v",    "-y"};
    EXPECT_EQ(NearestName(GetParam().word, names), GetParam().nearest) << GetParam().word;
}

INSTANTIATE_TEST_SUITE_P(Words, NearestNameTest,
                         ::testing::Values(NearRow{"lst", "list"}, NearRow{"lsit", "list"},
                                           NearRow{"LIST", "list"}, NearRow{"inof", "info"},
                                           NearRow{"chekc", "check"}, NearRow{"upd", std::nullopt},
                                           NearRow{"--devcie", "--device"},
                                           NearRow{"--dev", std::nullopt}, NearRow{"--al", "--all"},
                                           NearRow{"-x", std::nullopt}, NearRow{"-Y", "-y"},
                                           NearRow{"remove", std::nullopt},
                                           NearRow{"", std::nullopt}));

}  // namespace
}  // namespace tavelin::cli::test
