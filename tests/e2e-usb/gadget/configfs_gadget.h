#pragma once

#include <filesystem>
#include <string>

#include "sim/scenario.h"

namespace tavelin::e2e {

// The gadget in configfs: one configuration, the Microsoft OS descriptor switch, and one
// FunctionFS instance per controller mode. Switching modes unbinds the gadget from the UDC,
// links the other mode's function and ids, and binds it again, so the host sees the device
// leave and a different one arrive, as the real controller does after its reset sequences.
class ConfigfsGadget {
  public:
    explicit ConfigfsGadget(std::filesystem::path configfsRoot = "/sys/kernel/config",
                            std::filesystem::path ffsRoot = "/dev/ffs");
    ~ConfigfsGadget();
    ConfigfsGadget(const ConfigfsGadget&) = delete;
    ConfigfsGadget& operator=(const ConfigfsGadget&) = delete;

    // Creates the gadget and mounts both FunctionFS instances. On failure `error` says why.
    [[nodiscard]] bool Create(std::string& error);
    // Where the ep0 file of a mode's FunctionFS instance is.
    [[nodiscard]] std::filesystem::path Ep0(sim::ControllerMode mode) const;
    // Presents the controller in a mode on the first UDC found.
    [[nodiscard]] bool Bind(sim::ControllerMode mode, std::string& error);
    // Takes the controller off the bus (the host sees a disconnect).
    [[nodiscard]] bool Unbind(std::string& error);

  private:
    [[nodiscard]] bool LinkMode(sim::ControllerMode mode, std::string& error);
    void Teardown();

    std::filesystem::path m_gadget;
    std::filesystem::path m_ffsRoot;
    bool m_created = false;
    bool m_bound = false;
    bool m_linked = false;
    sim::ControllerMode m_linkedMode = sim::ControllerMode::Application;
};

}  // namespace tavelin::e2e
