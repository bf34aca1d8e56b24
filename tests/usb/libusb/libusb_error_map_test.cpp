// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/libusb_error_map.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include "usb/win_error.h"

namespace tavelin::usb::libusb {
namespace {

// Checks, row by row, which Windows error code each libusb result turns into. Each row carries a
// test name, the libusb value and the expected code, and one parameterized test body compares
// them. The mapping cannot be reversed: Overflow, Pipe and Other share one general failure, and
// Interrupted shares the code of Io.
struct ErrorRow {
    // Becomes the suffix of the test name, so it must be unique among the rows and hold only
    // letters and digits.
    const char* name;
    // A plain int, so rows can also hold values that are no libusb error, such as -50, -1000 and
    // 12. These must end in the general failure and never in success.
    int libusbError;
    std::uint32_t lastError;
};

class ErrorMap : public testing::TestWithParam<ErrorRow> {};

TEST_P(ErrorMap, TranslatesToTheWindowsLastError) {
    EXPECT_EQ(ToLastError(GetParam().libusbError), GetParam().lastError);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ErrorMap,
    testing::Values(ErrorRow{"Success", LIBUSB_SUCCESS, kErrorSuccess},
                    ErrorRow{"Io", LIBUSB_ERROR_IO, kErrorIoDevice},
                    ErrorRow{"InvalidParam", LIBUSB_ERROR_INVALID_PARAM, kErrorInvalidParameter},
                    ErrorRow{"Access", LIBUSB_ERROR_ACCESS, kErrorAccessDenied},
                    ErrorRow{"NoDevice", LIBUSB_ERROR_NO_DEVICE, kErrorDeviceNotConnected},
                    ErrorRow{"NotFound", LIBUSB_ERROR_NOT_FOUND, kErrorFileNotFound},
                    ErrorRow{"Busy", LIBUSB_ERROR_BUSY, kErrorBusy},
                    ErrorRow{"Timeout", LIBUSB_ERROR_TIMEOUT, kErrorSemTimeout},
                    ErrorRow{"Overflow", LIBUSB_ERROR_OVERFLOW, kErrorGenFailure},
                    ErrorRow{"Pipe", LIBUSB_ERROR_PIPE, kErrorGenFailure},
                    ErrorRow{"Interrupted", LIBUSB_ERROR_INTERRUPTED, kErrorIoDevice},
                    ErrorRow{"NoMem", LIBUSB_ERROR_NO_MEM, kErrorNotEnoughMemory},
                    ErrorRow{"NotSupported", LIBUSB_ERROR_NOT_SUPPORTED, kErrorNotSupported},
                    ErrorRow{"Other", LIBUSB_ERROR_OTHER, kErrorGenFailure},
                    ErrorRow{"GapInNumbering", -50, kErrorGenFailure},
                    ErrorRow{"BelowRange", -1000, kErrorGenFailure},
                    ErrorRow{"PositiveByteCount", 12, kErrorGenFailure}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavelin::usb::libusb
