// SPDX-License-Identifier: Apache-2.0
// The advice after a failed backup or verify names only the controller on its port, says
// that the flash was not changed, and gives the command to run again where one can run as
// things stand.

#include "cli/read_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelin::cli {
namespace {

const IdentityBlock kTern{{0xE0, 0x01, 0x02, 0xC2, 0x12}};
constexpr UserDocs kDocs{.systemHelp = "linux.md", .recovery = "recovery.md"};
constexpr const char* kRetry = "tavelin-cli backup old.bin --length 0x2100";

DeviceList Listed(std::vector<IdentityBlock> apps, const std::vector<std::string>& appPorts,
                  const std::vector<std::string>& bootloaderPorts) {
    DeviceList list(std::move(apps), static_cast<int>(bootloaderPorts.size()));
    list.SetPorts(appPorts, bootloaderPorts);
    return list;
}

struct AdviceRow {
    const char* name;
    std::string port;
    DeviceList after;
    std::vector<std::string> says;
    std::string command;
};

TEST(ReadAdviceTest, NamesTheControllerOnItsPortAndTheCommandThatRunsAgain) {
    const AdviceRow rows[] = {
        {"back in its application",
         "1-1",
         Listed({kTern, kTern}, {"1-2", "1-1"}, {}),
         {"runs the firmware it had"},
         std::string(kRetry) + " --device 1-1"},
        {"in its bootloader beside another",
         "1-2",
         Listed({kTern}, {"1-1"}, {"1-3", "1-2"}),
         {"\"Unknown device1\"", "unplug it"},
         std::string(kRetry) + " --device 1-2"},
        {"off the bus", "1-2", Listed({kTern}, {"1-1"}, {}), {"is not on the bus"}, ""},
        {"ports not known", "", Listed({}, {}, {""}), {"`tavelin-cli list`"}, ""},
    };
    for (const AdviceRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Repair repair = ReadRepairAdvice(row.port, row.after, kRetry, kDocs);
        EXPECT_EQ(repair.command, row.command);
        EXPECT_EQ(repair.advice.rfind("the read failed; the flash was not changed. ", 0), 0u)
            << repair.advice;
        for (const std::string& part : row.says)
            EXPECT_NE(repair.advice.find(part), std::string::npos) << repair.advice;
        if (!repair.command.empty()) {
            EXPECT_NE(repair.advice.find(repair.command), std::string::npos);
        }
        EXPECT_NE(repair.advice.find("(recovery.md)."), std::string::npos) << repair.advice;
    }
}

}  // namespace
}  // namespace tavelin::cli
