// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/probe_cache.h"

#include <gtest/gtest.h>

#include "usb/interface_classes.h"

namespace tavelin::usb::libusb {
namespace {

using Status = ProbeOutcome::Status;

// Device keys as the backend forms them: place and address, then vendor:product:release.
constexpr const char* kController = "usb:1-2:1.0@7 4660:196:256";
constexpr const char* kControllerReset = "usb:1-2:1.0@8 4660:197:256";
constexpr const char* kLocked = "usb:1-3:1.0@4 4660:196:256";

// A probe that counts its calls and answers as told.
struct CountingProbe {
    Status status = Status::kAnswered;
    int calls = 0;
    ProbeOutcome operator()() {
        ++calls;
        if (status != Status::kAnswered) return {status, {}};
        return {status, {{0, {AppInterfaceClass}}}};
    }
};

const std::vector<InterfaceClasses>* Resolve(ProbeCache& cache, const char* key,
                                             CountingProbe& probe) {
    return cache.Resolve(key, [&] { return probe(); });
}

TEST(ProbeCache, ADeviceIsAskedOnceWhileItStaysOnTheBus) {
    ProbeCache cache;
    CountingProbe probe;
    for (int listing = 0; listing < 3; ++listing) {
        cache.BeginListing();
        const auto* classes = Resolve(cache, kController, probe);
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(*classes, (std::vector<InterfaceClasses>{{0, {AppInterfaceClass}}}));
        cache.EndListing();
    }
    EXPECT_EQ(probe.calls, 1);
}

TEST(ProbeCache, AReEnumeratedOrReturningDeviceIsAskedAgain) {
    ProbeCache cache;
    CountingProbe probe;
    cache.BeginListing();
    (void)Resolve(cache, kController, probe);
    cache.EndListing();
    cache.BeginListing();  // reset: same place, new address and product id
    (void)Resolve(cache, kControllerReset, probe);
    cache.EndListing();
    EXPECT_EQ(probe.calls, 2);
    cache.BeginListing();  // and back: the first answer was forgotten when it left
    (void)Resolve(cache, kController, probe);
    cache.EndListing();
    EXPECT_EQ(probe.calls, 3);
}

TEST(ProbeCache, DeniedDevicesAreCountedPerListingAndAskedAgain) {
    ProbeCache cache;
    CountingProbe locked{Status::kAccessDenied};
    CountingProbe open;
    cache.BeginListing();
    EXPECT_EQ(Resolve(cache, kLocked, locked), nullptr);
    EXPECT_NE(Resolve(cache, kController, open), nullptr);
    cache.EndListing();
    EXPECT_EQ(cache.DeniedCount(), 1u);

    cache.BeginListing();  // the same listing twice (application, then bootloader class)
    (void)Resolve(cache, kLocked, locked);
    cache.EndListing();
    EXPECT_EQ(cache.DeniedCount(), 1u);
    EXPECT_EQ(locked.calls, 2);

    locked.status = Status::kAnswered;  // the udev rule is in place now
    cache.BeginListing();
    EXPECT_NE(Resolve(cache, kLocked, locked), nullptr);
    cache.EndListing();
    EXPECT_EQ(cache.DeniedCount(), 0u);
}

TEST(ProbeCache, ADeviceLostDuringItsProbeIsNeitherKeptNorCountedAsDenied) {
    ProbeCache cache;
    CountingProbe probe{Status::kUnavailable};
    cache.BeginListing();
    EXPECT_EQ(Resolve(cache, kController, probe), nullptr);
    cache.EndListing();
    EXPECT_EQ(cache.DeniedCount(), 0u);
    probe.status = Status::kAnswered;
    cache.BeginListing();
    EXPECT_NE(Resolve(cache, kController, probe), nullptr);
    cache.EndListing();
    EXPECT_EQ(probe.calls, 2);
}

}  // namespace
}  // namespace tavelin::usb::libusb
