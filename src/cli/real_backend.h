// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>

#include "base/diag_sink.h"
#include "usb/platform.h"

namespace tavelin::cli {

// The USB backend of this build for real controllers, or nullptr with a message saying why
// there is none (built without libusb, libusb cannot start, or, when `requireUsbBus`, it sees
// no USB bus at all: said once here rather than as "no controller found" after a scan).
[[nodiscard]] std::unique_ptr<usb::UsbPlatform> CreateRealPlatform(std::string& error,
                                                                   bool requireUsbBus = true);

// What to tell the user when a scan on the real backend found nothing; "" for no advice.
[[nodiscard]] std::string RealPlatformHint(const usb::UsbPlatform& platform);

// The debug channel as this platform has it: `shown` (stderr with -v, or nothing), plus the
// debugger output on Windows.
[[nodiscard]] std::unique_ptr<DiagSink> PlatformDebugChannel(std::unique_ptr<DiagSink> shown);

}  // namespace tavelin::cli
