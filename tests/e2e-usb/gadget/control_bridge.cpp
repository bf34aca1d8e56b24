#include "control_bridge.h"

namespace tavelin::e2e {

Ep0Reply ControlBridge::AnswerIn(const usb::SetupPacket& setup) {
    std::vector<std::uint8_t> data(setup.wLength);
    const sim::ControlResult result = m_controller.HandleControl(setup, data);
    if (!result.ok) return {Ep0Reply::Kind::Stall, {}};
    data.resize(result.length);
    return {Ep0Reply::Kind::Data, std::move(data)};
}

Ep0Reply ControlBridge::AnswerOut(const usb::SetupPacket& setup,
                                  std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> copy(data.begin(), data.end());
    const sim::ControlResult result = m_controller.HandleControl(setup, copy);
    return {result.ok ? Ep0Reply::Kind::Ack : Ep0Reply::Kind::Stall, {}};
}

BusAction ControlBridge::NextBusAction() const {
    if (const auto pending = m_controller.PendingReenumeration()) {
        return {BusAction::Kind::Reenumerate, pending->mode, pending->dueUs};
    }
    if (!m_controller.OnBus()) return {BusAction::Kind::Detach, m_controller.Mode(), 0};
    return {};
}

}  // namespace tavelin::e2e
