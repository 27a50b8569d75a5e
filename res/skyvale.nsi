; The Windows installer of the screen saver: skyvale-setup.exe, built with NSIS.
;
;   makensis -DSKYVALE_SCR=path\to\skyvale.scr -DSKYVALE_VERSION=1.0 -DSKYVALE_OUT=skyvale-setup.exe
;
; It puts the saver into the 32-bit system folder, where the display settings look for savers,
; an uninstaller and its entry under Uninstall, and, when the user keeps that choice, makes
; Skyvale the current screen saver. The uninstaller takes all of it away again and puts back the
; saver that was set before. Both run silently with /S. The texts are Japanese, NSIS's own.

Unicode true
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!ifndef SKYVALE_SCR | SKYVALE_VERSION | SKYVALE_OUT
  !error "define SKYVALE_SCR, SKYVALE_VERSION and SKYVALE_OUT"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Skyvale"
!define DESKTOP_KEY "Control Panel\Desktop"
!define PUBLISHER "Skyvale Project"

Name "Skyvale"
OutFile "${SKYVALE_OUT}"
; The system folder is written, so the installer asks for an administrator.
RequestExecutionLevel admin
; The uninstaller's own folder; the saver itself always goes to the system folder.
InstallDir "$PROGRAMFILES\Skyvale"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

VIProductVersion "${SKYVALE_VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "Skyvale"
VIAddVersionKey /LANG=${LANG_JAPANESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileDescription" "Skyvale セットアップ"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileVersion" "${SKYVALE_VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductVersion" "${SKYVALE_VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "© ${PUBLISHER}"

; $R9: the saver's path as the system's display settings name it. A 32-bit program's system
; folder is SysWOW64 on a 64-bit system, which is where the 64-bit settings find the file.
!macro SaverPath un
Function ${un}SaverPath
  ${If} ${RunningX64}
    StrCpy $R9 "$WINDIR\SysWOW64\skyvale.scr"
  ${Else}
    StrCpy $R9 "$SYSDIR\skyvale.scr"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro SaverPath ""
!insertmacro SaverPath "un."

Section "Skyvale" SectionSaver
  SectionIn RO
  Call SaverPath
  SetOutPath "$SYSDIR"
  File "/oname=skyvale.scr" "${SKYVALE_SCR}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Skyvale"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${SKYVALE_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$R9,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size in KiB, of the saver and the uninstaller together.
  FileOpen $0 "$SYSDIR\skyvale.scr" r
  FileSeek $0 0 END $1
  FileClose $0
  FileOpen $0 "$INSTDIR\uninstall.exe" r
  FileSeek $0 0 END $2
  FileClose $0
  IntOp $1 $1 + $2
  IntOp $1 $1 + 1023
  IntOp $1 $1 / 1024
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section "現在のスクリーンセーバーにする" SectionCurrent
  Call SaverPath
  ; The saver that was set before is kept beside the entry, for the uninstaller to put back.
  ; A second install over the first keeps the first one's record.
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "SetAsCurrent"
  ${If} $0 <> 1
    ClearErrors
    ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${If} ${Errors}
      WriteRegDWORD HKLM "${UNINSTALL_KEY}" "HadPreviousSaver" 0
    ${Else}
      WriteRegDWORD HKLM "${UNINSTALL_KEY}" "HadPreviousSaver" 1
      WriteRegStr HKLM "${UNINSTALL_KEY}" "PreviousSaver" $1
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $R9
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "SetAsCurrent" 1
SectionEnd

Section "Uninstall"
  Call un.SaverPath
  ; The previous saver goes back only while Skyvale is still the one set: a saver that the user
  ; chose since then stays.
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "SetAsCurrent"
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 = 1
  ${AndIf} $1 == $R9
    ReadRegDWORD $2 HKLM "${UNINSTALL_KEY}" "HadPreviousSaver"
    ${If} $2 = 1
      ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "PreviousSaver"
      WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $3
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${EndIf}
  ${EndIf}
  Delete "$SYSDIR\skyvale.scr"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
