; The setup program of Veltrane for Windows: a per-user install, without
; administrator rights, into %LOCALAPPDATA%\Programs\Veltrane, an entry in
; "Apps & features", a Start menu entry for the windows (veltrane.exe) and an
; uninstaller; /S installs or uninstalls silently.
; It speaks Japanese on a Japanese Windows and English on any other (the
; user's UI language). The uninstaller removes the installed files by name and
; the folder only when it is then empty: the user's Veltrane.ini and log.txt,
; which the programs keep beside themselves there, stay.
; packaging/windows/CMakeLists.txt runs makensis with VERSION, PROGRAMS (the
; folder of the programs), PROGRAM_LIST (their names), ICON and OUTFILE.

; A 64-bit setup program for 64-bit programs (and Wine's wine64 runs it).
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include "${PROGRAM_LIST}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrane"
!define UNINSTALLER "uninstall.exe"
; The program whose icon stands for Veltrane in "Apps & features".
!define ICON_PROGRAM "veltrane.exe"
; The Start menu entry: the user's own, beside the user's other programs.
!define START_MENU_ENTRY "$SMPROGRAMS\Veltrane.lnk"

Name "Veltrane"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Veltrane"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the one for a UI language the setup does not speak.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "Veltrane"
VIAddVersionKey /LANG=0 "CompanyName" "Veltrane"
VIAddVersionKey /LANG=0 "FileDescription" "Veltrane setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 Veltrane"

!macro InstallProgram Name
  File "${PROGRAMS}\${Name}"
!macroend

!macro RemoveProgram Name
  Delete "$INSTDIR\${Name}"
!macroend

Section "Veltrane" SectionPrograms
  SetOutPath "$INSTDIR"
  !insertmacro VeltranePrograms InstallProgram
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  SetShellVarContext current
  CreateShortcut "${START_MENU_ENTRY}" "$INSTDIR\veltrane.exe" "" "$INSTDIR\veltrane.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Veltrane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Veltrane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${ICON_PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as "Apps & features" reads it.
  SectionGetSize ${SectionPrograms} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  !insertmacro VeltranePrograms RemoveProgram
  Delete "$INSTDIR\${UNINSTALLER}"
  SetShellVarContext current
  Delete "${START_MENU_ENTRY}"
  ; Without /r: only an empty folder goes.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
