// SPDX-License-Identifier: Apache-2.0
// Identifiers of the window program's resources and of its dialogs' controls. Read by the
// resource compiler as well as by C++, so plain macros only.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_TAVELIN_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_HELP_DIALOG 135

#define IDC_MSG_LIST 1000
#define IDC_SCAN_DEVICE 1001
#define IDC_DEVICE_LIST 1002
#define IDC_BROWSE 1003
#define IDC_START_UPDATE 1004
#define IDC_BIN_PATH 1005
#define IDC_FW_VERSION 1006
#define IDC_PROGRESS 1007
#define IDC_BUILTIN_BIN 1008
#define IDC_HELP_LINK 1009
#define IDC_HELP_TIP 1010
#define IDC_HELP_CLOSE 1011

// The About entry of the system menu (low four bits zero, below 0xF000).
#define IDM_ABOUTBOX 0x0010
