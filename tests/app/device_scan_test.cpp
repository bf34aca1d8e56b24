// SPDX-License-Identifier: Apache-2.0
#include "app/device_scan.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/clock.h"
#include "base/diag_sink.h"
#include "base/message_pump.h"
#include "base/progress_bar.h"
#include "sim/scenario.h"
#include "sim/sim_bus.h"

namespace tavelin {
namespace {

const IdentityBlock kTern12{{0xE0, 0x01, 0x02, 0xC2, 0x12}};

sim::DeviceConfig Device(sim::ControllerMode mode) {
    sim::DeviceConfig device;
    device.mode = mode;
    device.identity = kTern12;
    return device;
}

// Both controllers of the dialog on one simulated bus.
class DeviceScanTest : public ::testing::Test {
  protected:
    explicit DeviceScanTest() = default;

    void Start(std::vector<sim::DeviceConfig> devices) {
        sim::Scenario scenario;
        scenario.clock = sim::ClockKind::Virtual;
        scenario.devices = std::move(devices);
        m_bus = std::make_unique<sim::SimBus>(scenario, m_clock);
        m_app = std::make_unique<UsbISPCtrl>(*m_bus, m_clock, m_diagnostics, m_progress, m_pump);
        m_bl = std::make_unique<UsbISPCtrl>(*m_bus, m_clock, m_diagnostics, m_progress, m_pump);
    }

    VirtualClock m_clock;
    NullDiagSink m_sink;
    Diagnostics m_diagnostics{m_sink, m_sink};
    NullProgressBar m_progress;
    NullMessagePump m_pump;
    std::unique_ptr<sim::SimBus> m_bus;
    std::unique_ptr<UsbISPCtrl> m_app;
    std::unique_ptr<UsbISPCtrl> m_bl;
};

TEST_F(DeviceScanTest, ListsBothKindsAndReportsEachRowAsItComes) {
    Start({Device(sim::ControllerMode::Application), Device(sim::ControllerMode::Bootloader)});
    std::vector<LogRow> streamed;
    const DeviceScan scan =
        ScanDevices(*m_app, *m_bl, [&](const LogRow& row) { streamed.push_back(row); });

    const std::vector<LogRow> expected{{0, "Scan Done, and Got 1 device(s)."},
                                       {2, "Scan unknown device Done, and Got 1 device(s)."}};
    EXPECT_EQ(scan.log, expected);
    EXPECT_EQ(streamed, expected);
    ASSERT_EQ(scan.list.Count(), 2);
    EXPECT_EQ(scan.list.Entries()[0].text, "Tern V1.2");
    EXPECT_EQ(scan.list.Entries()[1].text, "Unknown device0");
    EXPECT_EQ(scan.selection, 0);
    EXPECT_EQ(scan.helpLeadIn, std::nullopt);
    EXPECT_EQ(scan.list.AppCount(), static_cast<int>(m_app->m_IdentityBlocks.size()));
}

TEST_F(DeviceScanTest, FailedScanDoesNotListControllersOfAnEarlierScan) {
    Start({Device(sim::ControllerMode::Application)});
    ASSERT_EQ(ScanDevices(*m_app, *m_bl).list.Count(), 1);

    m_bus->SetDeviceSetUnavailable(true);
    const DeviceScan scan = ScanDevices(*m_app, *m_bl);
    EXPECT_EQ(scan.list.Count(), 0);
    EXPECT_EQ(scan.log, (std::vector<LogRow>{{0, "Scan Done, and Got 0 device(s)."}}));
    EXPECT_EQ(scan.helpLeadIn, "If the update failure,");
}

}  // namespace
}  // namespace tavelin
