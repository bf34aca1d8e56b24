// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>

#include "base/log_level.h"
#include "ui/ui_texts.h"

namespace tavelin {

// Texts and limits of the scan, the device list and the image check. The user-visible texts
// are kept byte for byte as the controllers' users know them, odd blanks included.

// Device scan and device list.
inline constexpr const char* kTextScanDone = "Scan Done, and Got %d device(s).";
inline constexpr const char* kTextScanUnknownDone =
    "Scan unknown device Done, and Got %d device(s).";
inline constexpr const char* kTextUnknownDevice = "Unknown device%d";
inline constexpr const char* kTextBootloaderIdentity = "Unknown ver @ bl-code";
inline constexpr const char* kFormatIdentityBytes = "%02x,%02x,%02x,%02x,%02x";
// The help dialog's own lead-in: the toolkit layer shows it unless told otherwise.
inline constexpr const char* kHelpLeadInDefault = ui::kHelpDefaultLeadIn;
inline constexpr const char* kHelpLeadInManyBootloaders =
    "If more than 2 unknown devices are detected,";
// From this many bootloader devices on, the help dialog opens and "Browse" stays off: the
// run could not tell which of them is the controller the user picked.
inline constexpr int kManyBootloaderDevices = 2;

// Image file lengths are 32-bit signed counts further down; larger files are refused unread.
inline constexpr std::int64_t kImageMaximumLength = 0x7FFFFFFF;

// Image check texts. "Stored" texts are logged, "shown" ones go into the warning box.
inline constexpr const char* kTextOpenBinFail = "Open BIN File FAIL, Please try again.";
inline constexpr const char* kTextTooShort = "Selected firmware is not  support KORVAN device.";
inline constexpr const char* kTextNotKorvan = "Selected firmware is not support KORVAN device.";
inline constexpr const char* kTextBadMarkerStored =
    "Warning!Selected firmware does not apply to the controller,\r\n Please select the "
    "corresponding firmware.";
inline constexpr const char* kTextBadMarkerShown =
    "Warning!Selected firmware does not apply to the controller,\r\nPlease select the "
    "corresponding firmware.";
inline constexpr const char* kTextWrongProductStored =
    "Warning! Selected firmware does not apply to the controller.\r\n Please select the "
    "corresponding firmware.";
inline constexpr const char* kTextWrongProductShown =
    "Warning! Selected firmware does not apply to the controller.\r\nPlease select the "
    "corresponding firmware.";
inline constexpr const char* kTextNoLongerSupported =
    "Warning! The selected version is NO LONGER SUPPORTED.\r\nPlease select the newer "
    "firmware version.";
inline constexpr const char* kTextSameVersion =
    "Warning! Selected firmware version is the same as current firmware version.\r\nPlease "
    "select the newer firmware version.";
inline constexpr const char* kTextOlderStored =
    "Warning! Selected firmware version is older than the current firmware version.\r\n "
    "Please select the newer firmware.";
inline constexpr const char* kTextOlderShown =
    "Warning! Selected firmware version is older than the current firmware version.\r\n"
    "Please select the newer firmware.";
// Longer than the 24-bit command addresses reach: its last blocks would wrap onto the
// bootloader.
inline constexpr const char* kTextTooLargeStored =
    "Warning! Selected firmware is too large for the controller.\r\n Please select the "
    "corresponding firmware.";
inline constexpr const char* kTextTooLargeShown =
    "Warning! Selected firmware is too large for the controller.\r\nPlease select the "
    "corresponding firmware.";
// Rows logged when an option the user gave let an image through the version rules.
inline constexpr const char* kFormatReinstalling =
    "Selected firmware version is the same as current firmware version: reinstalling \"%s\" "
    "as requested.";
inline constexpr const char* kFormatDowngrading =
    "Selected firmware version is older than the current firmware version: installing \"%s\" "
    "as requested.";
inline constexpr const char* kFormatConfirm =
    "Please CONFIRM whether to update to\"%s?\"\r\n\r\nATTENTION! This update CANNOT be "
    "reverted after confirmation.";
inline constexpr const char* kFormatCancelled = "Update to \"%s\" was cancelled.";
// Only reachable when the list was emptied while the file dialog was open.
inline constexpr const char* kTextNoDeviceSelected =
    "No device selected, please scan and select a device again.";

// The update run's rows (the FAIL rows' numbers are the entry index, then the confirmation's
// result or the count of bootloader devices found), its success box and its lead-in for the
// help dialog after a failure.
inline constexpr const char* kTextLoadFailedApp = "Load Bin FILE FALE!";
inline constexpr const char* kTextLoadFailedBootloader = "This tool is not support target device!";
inline constexpr const char* kFormatConfirmTargetFailed = "ConfirmTargetDevice() FAIL i(%d)rst(%d)";
inline constexpr const char* kFormatNoTargetFound = "Found 0 Target BL device FAIL i(%d)b(%d)";
inline constexpr const char* kTextNoTargetFound = "Found 0 Target BL device FAIL";
// Where the platform cannot tell ports, a mark is all that names the target; two marked
// devices could be either controller.
inline constexpr const char* kFormatSeveralTargets =
    "%d controllers wait in their bootloader marked as the target, and this system cannot "
    "tell which one was sent there: nothing was written. Leave only the controller to update "
    "plugged in, then Scan Device and update it again.";
inline constexpr const char* kTextDoErase = "Do Erase";
inline constexpr const char* kTextDoProgram = "Do Program";
inline constexpr const char* kTextDoVerify = "Do Verify";
inline constexpr const char* kTextEraseFailed = "FlashPageErase FAIL";
inline constexpr const char* kTextProgramFailed = "FlashProgram FAIL";
inline constexpr const char* kTextVerifyFailed = "FlashVerify FAIL";
inline constexpr const char* kTextExitFailed = "ExitBLCode FAIL";
inline constexpr const char* kTextRunFailed = "Something error, Do Retry!";
inline constexpr const char* kTextRunDone = "Update Bin Done!";
// The success box: these two around the updated product's text.
inline constexpr const char* kTextSuccessBefore = "Update to \"";
inline constexpr const char* kTextSuccessAfter = "\" success !\r\n\r\nPlease Restart Pivora ";
inline constexpr const char* kHelpLeadInRunFailed = kHelpLeadInDefault;
// The rows of a read session (backup, verify, and the backup an update takes before its
// erase). A read never writes flash, so its failure leaves the firmware as it was.
inline constexpr const char* kTextDoRead = "Do Read";
inline constexpr const char* kTextReadFailed = "FlashRead FAIL";
inline constexpr const char* kTextBackupNotWritten = "Backup not written: nothing was erased.";
inline constexpr const char* kTextReadDone = "Read Flash Done!";
inline constexpr const char* kTextReadRunFailed =
    "Read Flash FAIL: the flash was not changed, Do Retry!";

// The boxes' captions.
inline constexpr const char* kCaptionWarning = "Warning";
inline constexpr const char* kCaptionConfirm = "ATTENTION";
inline constexpr const char* kCaptionTips = "Tips";

}  // namespace tavelin
