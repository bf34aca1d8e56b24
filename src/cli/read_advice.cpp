// SPDX-License-Identifier: Apache-2.0
#include "cli/read_advice.h"

#include "cli/controller_whereabouts.h"

namespace tavelin::cli {
namespace {

constexpr const char* kUnchanged = "the read failed; the flash was not changed. ";

std::string Recovery(const UserDocs& docs) {
    return " (" + std::string(docs.recovery) + ").";
}

}  // namespace

Repair ReadRepairAdvice(const std::string& port, const DeviceList& after, const std::string& retry,
                        const UserDocs& docs) {
    const Whereabouts where = Locate(after, port);
    const std::string command = retry + " --device " + port;
    switch (where.state) {
        case Whereabouts::State::Application:
            return {std::string(kUnchanged) + "The controller on port " + port +
                        " runs the firmware it had. Run the command again: " + command +
                        Recovery(docs),
                    command};
        case Whereabouts::State::Bootloader:
            return {std::string(kUnchanged) + "The controller on port " + port +
                        " waits in its bootloader as \"" +
                        after.Entries()[static_cast<std::size_t>(where.position)].text +
                        "\": unplug it and plug it into the same socket again, and it starts "
                        "the firmware it had. The read can also be run again where it is: " +
                        command + Recovery(docs),
                    command};
        case Whereabouts::State::OffBus:
            return {std::string(kUnchanged) + "The controller on port " + port +
                        " is not on the bus: unplug it, plug it into the same socket again, "
                        "and run the command again: " +
                        command + Recovery(docs),
                    ""};
        case Whereabouts::State::Unknown:
            break;
    }
    return {std::string(kUnchanged) +
                "Run `tavelin-cli list`. A controller shown as \"Unknown device0\" starts the "
                "firmware it had once it is unplugged and plugged in again; then run the "
                "command again" +
                Recovery(docs),
            ""};
}

}  // namespace tavelin::cli
