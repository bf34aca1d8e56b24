// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "usb/libusb/os_descriptor_probe.h"

namespace tavelin::usb::libusb {

// How probing one device went.
struct ProbeOutcome {
    enum class Status { kAnswered, kAccessDenied, kUnavailable };
    Status status = Status::kUnavailable;
    std::vector<InterfaceClasses> classes;  // kAnswered only
};

// The interface classes of each device, probed once and kept while the device stays on the
// bus. A device is named by a key that changes when it re-enumerates, so a reset device is
// probed afresh. Devices that could not be probed are asked again at the next listing.
class ProbeCache {
  public:
    // Starts a listing of the bus: the permission count starts from zero.
    void BeginListing();
    // The classes of the device, probing it when they are not known yet; nullptr when the
    // device could not be probed.
    [[nodiscard]] const std::vector<InterfaceClasses>* Resolve(
        const std::string& key, const std::function<ProbeOutcome()>& probe);
    // Ends the listing: devices not seen in it are forgotten.
    void EndListing();
    // Devices of the latest listing that could not be opened for lack of permission.
    [[nodiscard]] std::size_t DeniedCount() const { return m_denied.size(); }

  private:
    std::map<std::string, std::vector<InterfaceClasses>> m_known;
    std::set<std::string> m_present;
    std::set<std::string> m_denied;
};

}  // namespace tavelin::usb::libusb
