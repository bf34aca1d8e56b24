// SPDX-License-Identifier: Apache-2.0
// tavelin-e2e-gadget: presents the simulated controller (src/sim) to the kernel's USB host
// stack through configfs, FunctionFS and a UDC (dummy_hcd in the test guest), answering the
// controller's vendor requests and its Microsoft OS descriptors, and re-enumerating in the
// other mode after a reset sequence.
//
//   tavelin-e2e-gadget [--ready-file PATH]

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/functionfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "configfs_gadget.h"
#include "control_bridge.h"
#include "ffs_descriptors.h"
#include "sim/scenario.h"
#include "sim/sim_controller.h"

namespace {

using tavelin::e2e::BusAction;
using tavelin::e2e::ConfigfsGadget;
using tavelin::e2e::ControlBridge;
using tavelin::e2e::Ep0Reply;
using tavelin::sim::ControllerMode;

// The status stage of the request that completed a reset sequence must reach the host
// before the device leaves the bus, or the host would see that last write fail.
constexpr auto kStatusStageGrace = std::chrono::milliseconds(50);

const char* ModeName(ControllerMode mode) {
    return mode == ControllerMode::Application ? "application" : "bootloader";
}

class Ep0File {
  public:
    ~Ep0File() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Opens ep0 and hands FunctionFS the interface descriptors.
    bool Open(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDWR);
        if (m_fd < 0) return Fail("open " + path);
        return WriteAll(tavelin::e2e::BuildDescriptorBlob(), "descriptors") &&
               WriteAll(tavelin::e2e::BuildStringsBlob(), "strings");
    }
    [[nodiscard]] int Fd() const { return m_fd; }

  private:
    bool WriteAll(const std::vector<std::uint8_t>& blob, const char* what) {
        const ssize_t written = ::write(m_fd, blob.data(), blob.size());
        if (written != static_cast<ssize_t>(blob.size())) return Fail(std::string("write ") + what);
        return true;
    }
    static bool Fail(const std::string& what) {
        std::fprintf(stderr, "gadget: %s: %s\n", what.c_str(), std::strerror(errno));
        return false;
    }
    int m_fd = -1;
};

tavelin::usb::SetupPacket ToSetup(const usb_ctrlrequest& request) {
    tavelin::usb::SetupPacket setup;
    setup.bmRequestType = request.bRequestType;
    setup.bRequest = request.bRequest;
    setup.wValue = le16toh(request.wValue);
    setup.wIndex = le16toh(request.wIndex);
    setup.wLength = le16toh(request.wLength);
    return setup;
}

// FunctionFS stalls a request when ep0 is used in the direction opposite to its data stage.
void Stall(int fd, bool deviceToHost) {
    std::uint8_t none = 0;
    const ssize_t ignored = deviceToHost ? ::read(fd, &none, 0) : ::write(fd, &none, 0);
    (void)ignored;
}

class Gadget {
  public:
    Gadget(tavelin::sim::SimController& controller, tavelin::Clock& clock)
        : m_controller(controller), m_bridge(controller), m_clock(clock) {}

    bool Start() {
        std::string error;
        if (!m_configfs.Create(error)) return Report(error);
        if (!m_ep0.Open(m_configfs.Ep0().string())) return false;
        if (!m_configfs.Bind(m_controller.Mode(), error)) return Report(error);
        std::fprintf(stderr, "gadget: on the bus in %s mode\n", ModeName(m_controller.Mode()));
        return true;
    }

    // Serves ep0 until an unrecoverable error.
    int Run() {
        for (;;) {
            if (!ServeEvent(m_ep0.Fd())) return 1;
        }
    }

  private:
    static bool Report(const std::string& error) {
        std::fprintf(stderr, "gadget: %s\n", error.c_str());
        return false;
    }

    bool ServeEvent(int fd) {
        usb_functionfs_event event{};
        const ssize_t got = ::read(fd, &event, sizeof event);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
        if (got != static_cast<ssize_t>(sizeof event)) {
            return Report(std::string("ep0 event read: ") + std::strerror(errno));
        }
        if (event.type != FUNCTIONFS_SETUP) return true;  // bind, enable, suspend: nothing to do
        ServeRequest(fd, ToSetup(event.u.setup));
        ReportViolations();
        return FollowBus();
    }

    void ServeRequest(int fd, const tavelin::usb::SetupPacket& setup) {
        ++m_requests;
        if (setup.IsDeviceToHost()) {
            const Ep0Reply reply = m_bridge.AnswerIn(setup);
            if (reply.kind != Ep0Reply::Kind::Data) {
                Note("stalled", setup);
                Stall(fd, true);
            } else if (::write(fd, reply.data.data(), reply.data.size()) < 0) {
                Note("IN data stage failed", setup);
            }
            return;
        }
        std::vector<std::uint8_t> data(setup.wLength);
        if (!data.empty()) {
            const ssize_t got = ::read(fd, data.data(), data.size());
            if (got < 0) {
                Note("OUT data stage failed", setup);
                return;
            }
            data.resize(static_cast<std::size_t>(got));
        }
        const Ep0Reply reply = m_bridge.AnswerOut(setup, data);
        if (setup.wLength == 0) {
            if (reply.kind == Ep0Reply::Kind::Stall) {
                Stall(fd, false);
            } else {
                std::uint8_t none = 0;
                (void)!::read(fd, &none, 0);  // the status stage
            }
        } else if (reply.kind == Ep0Reply::Kind::Stall) {
            // FunctionFS completes an OUT data stage before user space sees the data, so a
            // refused write cannot be stalled any more; the host saw it succeed.
            Note("refused after its data stage", setup);
        }
    }

    bool FollowBus() {
        const BusAction action = m_bridge.NextBusAction();
        if (action.kind == BusAction::Kind::None) return true;
        std::this_thread::sleep_for(kStatusStageGrace);
        std::string error;
        if (!m_configfs.Unbind(error)) return Report(error);
        if (action.kind == BusAction::Kind::Detach) {
            std::fprintf(stderr, "gadget: off the bus for good after %lu requests\n", m_requests);
            return true;
        }
        std::fprintf(stderr, "gadget: reset after %lu requests; back in %s mode\n", m_requests,
                     ModeName(action.mode));
        const std::uint64_t now = m_clock.NowUs();
        if (action.dueUs > now) m_clock.SleepUs(action.dueUs - now);
        m_controller.CompleteReenumeration();
        if (!m_configfs.Bind(m_controller.Mode(), error)) return Report(error);
        std::fprintf(stderr, "gadget: on the bus in %s mode\n", ModeName(m_controller.Mode()));
        return true;
    }

    // What the chip would have dropped; the guest fails the test on any of these lines.
    void ReportViolations() {
        for (const std::string& text : m_controller.Violations()) {
            std::fprintf(stderr, "gadget: protocol violation: %s\n", text.c_str());
        }
        m_controller.ClearViolations();
    }

    void Note(const char* what, const tavelin::usb::SetupPacket& s) {
        std::fprintf(stderr, "gadget: %s: %02x %02x %04x %04x %u\n", what, s.bmRequestType,
                     s.bRequest, s.wValue, s.wIndex, s.wLength);
    }

    tavelin::sim::SimController& m_controller;
    ControlBridge m_bridge;
    tavelin::Clock& m_clock;
    ConfigfsGadget m_configfs;  // declared before ep0: it closes first
    Ep0File m_ep0;
    unsigned long m_requests = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string readyFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ready-file" && i + 1 < argc) {
            readyFile = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--ready-file PATH]\n", argv[0]);
            return 2;
        }
    }
    const tavelin::sim::Scenario scenario = tavelin::sim::BuiltinScenario();
    tavelin::RealClock clock;
    tavelin::sim::SimController controller(scenario.devices.front(), scenario.timing, clock);
    Gadget gadget(controller, clock);
    if (!gadget.Start()) return 1;
    if (!readyFile.empty()) std::ofstream(readyFile) << "ready\n";
    return gadget.Run();
}
