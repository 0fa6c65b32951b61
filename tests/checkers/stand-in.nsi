; SPDX-License-Identifier: MIT
; A cassa installer wrong in the ways that installer.py must see, and Wine
; does not show: its uninstaller leaves a file, its folder and a registry
; value that names cassa, and tries to delete itself once, which fails while
; its original still runs; nothing tells Windows, or the details list,
; that the PATH changed; and both programs' manifests name Vista, which
; cassa does not claim, and Windows 7 but none newer.
;   makensis -DOUT=FILE stand-in.nsi
Unicode true
SetCompressor /SOLID lzma
Name "cassa"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES\cassa"
RequestExecutionLevel admin
ManifestSupportedOS WinVista Win7
SilentInstall silent

!define UNINSTALL "Software\Microsoft\Windows\CurrentVersion\Uninstall\cassa"
!define ENVIRONMENT "System\CurrentControlSet\Control\Session Manager\Environment"

Section
    SetOutPath "$INSTDIR"
    FileOpen $0 "$INSTDIR\kept.txt" w
    FileClose $0
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL}" "DisplayName" "cassa"
    WriteRegStr HKLM "${UNINSTALL}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegStr HKLM "Software\Sviluppatori" "kept" "cassa"
    ; The PATH is read and written back, but no window is told.
    ReadRegStr $0 HKLM "${ENVIRONMENT}" "Path"
    WriteRegExpandStr HKLM "${ENVIRONMENT}" "Path" "$0;$INSTDIR"
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\Uninstall.exe"
    DeleteRegKey HKLM "${UNINSTALL}"
SectionEnd
