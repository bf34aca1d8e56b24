# SPDX-License-Identifier: Apache-2.0
# The Windows installer of Tavelin, one per architecture. tools/package-windows.sh builds it:
#   makensis -WX -DARCH=x86_64|i686 -DVERSION=1.0.1.18 -DBINDIR=<staging>/bin \
#            -DOUTFILE=<setup.exe> packaging/windows/tavelin.nsi
# BINDIR holds Tavelin.exe, tavelin-cli.exe and the notes their messages name (recovery.txt,
# windows.txt); README.txt and the icon come from this tree.

!macro REQUIRE_DEFINE NAME
    !ifndef ${NAME}
        !error "Define ${NAME} with /D${NAME}=... (ARCH, VERSION, BINDIR and OUTFILE are needed)"
    !endif
!macroend
!insertmacro REQUIRE_DEFINE ARCH
!insertmacro REQUIRE_DEFINE VERSION
!insertmacro REQUIRE_DEFINE BINDIR
!insertmacro REQUIRE_DEFINE OUTFILE

!define PRODUCT "Tavelin"
!define PUBLISHER "KORVAN"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define ICON "${__FILEDIR__}/../../src/win32res/tavelin.ico"

# A 64-bit installer for the 64-bit programs: it sees the real Program Files and the 64-bit
# registry without redirection, and refuses to start on 32-bit Windows by itself.
!if "${ARCH}" == "x86_64"
    Target amd64-unicode
    InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else if "${ARCH}" == "i686"
    Unicode true
    InstallDir "$PROGRAMFILES\${PRODUCT}"
!else
    !error "ARCH must be x86_64 or i686, not ${ARCH}"
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} setup (${ARCH})"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Apache License 2.0"

!include "LogicLib.nsh"

# The registry view the programs of this installer belong to.
!macro NATIVE_REG_VIEW
    !if "${ARCH}" == "x86_64"
        SetRegView 64
    !else
        SetRegView 32
    !endif
!macroend

# Shortcuts and the uninstall entry are for every user, as the programs are.
Function .onInit
    SetShellVarContext all
    !insertmacro NATIVE_REG_VIEW
FunctionEnd

Function un.onInit
    SetShellVarContext all
    !insertmacro NATIVE_REG_VIEW
FunctionEnd

# A running program cannot be replaced: its files would be left half old, half new. Windows
# refuses to open a running executable for writing, which tells that it runs.
Function EnsureNotRunning
    Exch $0  # the folder
    Push $1
    ${If} ${FileExists} "$0\Tavelin.exe"
    retry:
        ClearErrors
        FileOpen $1 "$0\Tavelin.exe" a
        ${If} ${Errors}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "Tavelin is running from $0.$\r$\nClose it, then choose Retry." \
                /SD IDCANCEL IDRETRY retry
            SetErrorLevel 3
            Quit
        ${EndIf}
        FileClose $1
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd

# An earlier installation in the registry VIEW (32 or 64), in any folder, is removed through
# its own uninstaller, so that one entry and one set of shortcuts remain.
!macro REMOVE_EARLIER VIEW
    SetRegView ${VIEW}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\Uninstall.exe"
        Push $0
        Call EnsureNotRunning
        DetailPrint "Removing the earlier installation in $0"
        # _?= runs it in place and waits; it then leaves itself behind.
        ExecWait '"$0\Uninstall.exe" /S _?=$0'
        Delete "$0\Uninstall.exe"
        RMDir "$0"
    ${EndIf}
    # An entry whose folder is gone is stale: it would stay in Apps for ever.
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
!macroend

# Either architecture's installation is replaced: both install the same programs.
Function RemoveEarlier
    Push $0
    !insertmacro REMOVE_EARLIER 32
    !insertmacro REMOVE_EARLIER 64
    !insertmacro NATIVE_REG_VIEW
    Pop $0
FunctionEnd

Section "Install"
    Push $INSTDIR
    Call EnsureNotRunning
    Call RemoveEarlier
    SetOutPath "$INSTDIR"
    File "${BINDIR}/Tavelin.exe"
    File "${BINDIR}/tavelin-cli.exe"
    File "${BINDIR}/recovery.txt"
    File "${BINDIR}/windows.txt"
    File "${__FILEDIR__}/README.txt"
    File "${__FILEDIR__}/../wireshark/korvan_isp.lua"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Tavelin.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT} (simulated controller).lnk" \
        "$INSTDIR\Tavelin.exe" "--simulate"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tavelin.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

# Only what the installer put there is removed: the folder may be one the user chose, holding
# files of their own (images, captures, logs), so it goes only when it is empty.
Section "Uninstall"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT} (simulated controller).lnk"
    Delete "$INSTDIR\Tavelin.exe"
    Delete "$INSTDIR\tavelin-cli.exe"
    Delete "$INSTDIR\recovery.txt"
    Delete "$INSTDIR\windows.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\korvan_isp.lua"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
