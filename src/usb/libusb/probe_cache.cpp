// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/probe_cache.h"

namespace tavelin::usb::libusb {

void ProbeCache::BeginListing() {
    m_present.clear();
    m_denied.clear();
}

const std::vector<InterfaceClasses>* ProbeCache::Resolve(
    const std::string& key, const std::function<ProbeOutcome()>& probe) {
    m_present.insert(key);
    if (const auto known = m_known.find(key); known != m_known.end()) return &known->second;
    ProbeOutcome outcome = probe();
    if (outcome.status == ProbeOutcome::Status::kAccessDenied) m_denied.insert(key);
    if (outcome.status != ProbeOutcome::Status::kAnswered) return nullptr;
    return &(m_known[key] = std::move(outcome.classes));
}

void ProbeCache::EndListing() {
    std::erase_if(m_known, [&](const auto& entry) { return !m_present.contains(entry.first); });
}

}  // namespace tavelin::usb::libusb
