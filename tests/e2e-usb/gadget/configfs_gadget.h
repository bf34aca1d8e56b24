// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <string>

#include "sim/scenario.h"

namespace tavelin::e2e {

// The gadget in configfs: one configuration with one FunctionFS function, and the Microsoft
// OS string descriptor switched on. Switching modes unbinds the gadget from the UDC, sets the
// other mode's product id and name, and binds it again, so the host sees the device leave and
// a different one arrive, as the real controller does after its reset sequences.
class ConfigfsGadget {
  public:
    explicit ConfigfsGadget(std::filesystem::path configfsRoot = "/sys/kernel/config",
                            std::filesystem::path ffsMount = "/dev/ffs/ctl");
    ~ConfigfsGadget();
    ConfigfsGadget(const ConfigfsGadget&) = delete;
    ConfigfsGadget& operator=(const ConfigfsGadget&) = delete;

    // Creates the gadget and mounts its FunctionFS instance. On failure `error` says why.
    [[nodiscard]] bool Create(std::string& error);
    // The ep0 file of the FunctionFS instance.
    [[nodiscard]] std::filesystem::path Ep0() const { return m_ffsMount / "ep0"; }
    // Presents the controller in a mode on the first UDC found. FunctionFS must have its
    // descriptors by then.
    [[nodiscard]] bool Bind(sim::ControllerMode mode, std::string& error);
    // Takes the controller off the bus (the host sees a disconnect).
    [[nodiscard]] bool Unbind(std::string& error);

  private:
    void Teardown();

    std::filesystem::path m_gadget;
    std::filesystem::path m_ffsMount;
    bool m_created = false;
    bool m_mounted = false;
    bool m_bound = false;
};

}  // namespace tavelin::e2e
