// SPDX-License-Identifier: Apache-2.0
#include "usb/libusb/libusb_error_map.h"

#include <libusb.h>

#include "usb/win_error.h"

namespace tavelin::usb::libusb {

std::uint32_t ToLastError(int libusbError) {
    // Values outside libusb_error's range must not be converted to it.
    if (libusbError > LIBUSB_SUCCESS || libusbError < LIBUSB_ERROR_OTHER) return kErrorGenFailure;
    // No default: the compiler names any libusb_error this switch forgets.
    switch (static_cast<libusb_error>(libusbError)) {
        case LIBUSB_SUCCESS:
            return kErrorSuccess;
        case LIBUSB_ERROR_IO:
            return kErrorIoDevice;
        case LIBUSB_ERROR_INVALID_PARAM:
            return kErrorInvalidParameter;
        case LIBUSB_ERROR_ACCESS:
            return kErrorAccessDenied;
        case LIBUSB_ERROR_NO_DEVICE:
            return kErrorDeviceNotConnected;
        case LIBUSB_ERROR_NOT_FOUND:
            return kErrorFileNotFound;
        case LIBUSB_ERROR_BUSY:
            return kErrorBusy;
        case LIBUSB_ERROR_TIMEOUT:
            return kErrorSemTimeout;
        case LIBUSB_ERROR_OVERFLOW:
        case LIBUSB_ERROR_PIPE:
            return kErrorGenFailure;
        case LIBUSB_ERROR_INTERRUPTED:
            return kErrorIoDevice;
        case LIBUSB_ERROR_NO_MEM:
            return kErrorNotEnoughMemory;
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return kErrorNotSupported;
        case LIBUSB_ERROR_OTHER:
            return kErrorGenFailure;
    }
    return kErrorGenFailure;  // a gap in libusb's numbering
}

}  // namespace tavelin::usb::libusb
