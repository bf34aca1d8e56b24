// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "usb/guid.h"

namespace tavelin::usb {

// Controllers running their application firmware.
inline constexpr Guid AppInterfaceClass{
    0x6987B675, 0x8CBC, 0x4BD3, {0xA5, 0x57, 0xC6, 0x27, 0xCE, 0xA2, 0x23, 0xDC}};
// Controllers waiting in their bootloader.
inline constexpr Guid BLInterfaceClass{
    0x8B0F5A33, 0x31D5, 0x4532, {0xB7, 0x5B, 0x79, 0xD4, 0x1C, 0x7C, 0x32, 0x83}};

}  // namespace tavelin::usb
