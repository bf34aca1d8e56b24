// SPDX-License-Identifier: Apache-2.0
#include "gui/gui_backend.h"

namespace tavelin::gui {

std::optional<GuiBackend> CreateGuiBackend(const GuiOptions& options, std::string& error) {
    const backend::BackendChoice choice{options.simulate, options.scenario.value_or(""),
                                        /*requireUsbBus=*/false, Audience::Window};
    return backend::OpenBackend(choice, error);
}

}  // namespace tavelin::gui
