; The Windows installer of the screen saver: skyvale-setup.exe, built with NSIS.
;
;   makensis -DSKYVALE_SCR=path\to\skyvale.scr -DSKYVALE_LICENSE=path\to\LICENSE
;            -DSKYVALE_VERSION=1.0 -DSKYVALE_OUT=skyvale-setup.exe
;
; It puts the saver into the 32-bit system folder, where the display settings look for savers,
; an uninstaller, the licence and the entry under Uninstall, and, when the user keeps that
; choice, makes Skyvale the current screen saver. The uninstaller takes all of it away again
; and, where Skyvale is still the current saver, puts back the one that was set before Skyvale
; was first installed. Both run silently with /S; /KEEPSAVER leaves the current saver as it is.
; A running Skyvale is asked to end before its file is replaced or removed. The texts are
; Japanese, NSIS's own and ours.

Unicode true
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

!ifndef SKYVALE_SCR | SKYVALE_LICENSE | SKYVALE_VERSION | SKYVALE_OUT
  !error "define SKYVALE_SCR, SKYVALE_LICENSE, SKYVALE_VERSION and SKYVALE_OUT"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Skyvale"
!define DESKTOP_KEY "Control Panel\Desktop"
!define PUBLISHER "Skyvale Project"
; The class of the saver's window, full screen or preview.
!define SAVER_CLASS "LUMORA.lmx"
; The registry's types of the previous saver's value that are put back as they were.
!define REG_SZ 1
!define REG_EXPAND_SZ 2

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

; Asks a running full-screen Skyvale to end, as any close request would: where a screen-saver
; password is in use, it is asked for, and the saver runs on if it is not given. Waits up to
; 5 s for the window to go; then $R8 is 1 when it is gone (or none ran), 0 when it still runs.
!macro EndRunningSaver un
Function ${un}EndRunningSaver
  Push $0
  Push $1
  StrCpy $R8 1
  FindWindow $0 "${SAVER_CLASS}"
  ${If} $0 <> 0
    DetailPrint "実行中の Skyvale を終了します"
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=500
    StrCpy $1 0
    ${Do}
      FindWindow $0 "${SAVER_CLASS}"
      ${If} $0 = 0
        ${Break}
      ${EndIf}
      Sleep 100
      IntOp $1 $1 + 1
    ${LoopUntil} $1 >= 50
    ${If} $0 <> 0
      StrCpy $R8 0
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro EndRunningSaver ""
!insertmacro EndRunningSaver "un."

; Deletes the installed saver, trying for up to 3 s: a process whose window has gone may hold
; its file a moment longer. Then $R7 is 1 when the file is gone, 0 when it is still there.
!macro DeleteSaverFile un
Function ${un}DeleteSaverFile
  Push $0
  StrCpy $0 0
  ${DoWhile} ${FileExists} "$SYSDIR\skyvale.scr"
    ${If} $0 >= 30
      ${Break}
    ${EndIf}
    Delete "$SYSDIR\skyvale.scr"
    ${If} ${FileExists} "$SYSDIR\skyvale.scr"
      Sleep 100
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  StrCpy $R7 1
  ${If} ${FileExists} "$SYSDIR\skyvale.scr"
    StrCpy $R7 0
  ${EndIf}
  Pop $0
FunctionEnd
!macroend
!insertmacro DeleteSaverFile ""
!insertmacro DeleteSaverFile "un."

; The record of the saver that was set before Skyvale, made once, at the first install, beside
; the Uninstall entry: its text and its registry type. Skyvale itself (set by hand from the zip,
; say) is no saver to go back to, and counts as none; so does a value of another type.
Function RecordPreviousSaver
  ClearErrors
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "HadPreviousSaver"
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  StrCpy $2 0
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000001, w "${DESKTOP_KEY}", i 0, i 0x20019, *p .r1) i .r0'
  ${If} $0 = 0
    System::Call 'advapi32::RegQueryValueExW(p r1, w "SCRNSAVE.EXE", p 0, *i .r2, p 0, p 0) i .r0'
    System::Call 'advapi32::RegCloseKey(p r1)'
    ${If} $0 <> 0
      StrCpy $2 0
    ${EndIf}
  ${EndIf}
  StrCpy $4 0
  ${If} $2 = ${REG_SZ}
  ${OrIf} $2 = ${REG_EXPAND_SZ}
    ClearErrors
    ReadRegStr $3 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${IfNot} ${Errors}
    ${AndIf} $3 != $R9
      StrCpy $4 1
    ${EndIf}
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "HadPreviousSaver" $4
  ${If} $4 = 1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PreviousSaver" $3
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "PreviousSaverType" $2
  ${EndIf}
FunctionEnd


Section "Skyvale" SectionSaver
  SectionIn RO
  Call SaverPath
  ; The old saver goes first: a file in use would otherwise be left in place under a new
  ; version's entry. Nothing is written before it has gone.
  Call EndRunningSaver
  Call DeleteSaverFile
  ${If} $R7 = 0
    DetailPrint "skyvale.scr を置き換えられません"
    MessageBox MB_OK|MB_ICONSTOP "skyvale.scr は使用中のため置き換えられません。$\r$\n実行中の Skyvale を終了してから、もう一度セットアップを実行してください。" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Call RecordPreviousSaver
  SetOutPath "$SYSDIR"
  ClearErrors
  File "/oname=skyvale.scr" "${SKYVALE_SCR}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "skyvale.scr を書き込めません。" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "/oname=LICENSE.txt" "${SKYVALE_LICENSE}"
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
  ; The size in KiB, of the saver, the licence and the uninstaller together.
  FileOpen $0 "$SYSDIR\skyvale.scr" r
  FileSeek $0 0 END $1
  FileClose $0
  FileOpen $0 "$INSTDIR\uninstall.exe" r
  FileSeek $0 0 END $2
  FileClose $0
  IntOp $1 $1 + $2
  FileOpen $0 "$INSTDIR\LICENSE.txt" r
  FileSeek $0 0 END $2
  FileClose $0
  IntOp $1 $1 + $2
  IntOp $1 $1 + 1023
  IntOp $1 $1 / 1024
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section "現在のスクリーンセーバーにする" SectionCurrent
  Call SaverPath
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $R9
SectionEnd

; /KEEPSAVER leaves the current saver alone. So does a reinstall where the user has picked
; another saver (or none) since Skyvale was installed: the box starts cleared, and the user
; may still tick it.
Function .onInit
  Call SaverPath
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/KEEPSAVER" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SectionCurrent}
    Return
  ${EndIf}
  ClearErrors
  ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "HadPreviousSaver"
  ${IfNot} ${Errors}
    ReadRegStr $2 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${If} $2 != $R9
      !insertmacro UnselectSection ${SectionCurrent}
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.SaverPath
  ; A saver goes back only while Skyvale is still the current one, whoever made it so; a saver
  ; that the user chose since stays. Where none was set before, the setting goes, so that it
  ; never names the removed file.
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $1 == $R9
    ReadRegDWORD $2 HKLM "${UNINSTALL_KEY}" "HadPreviousSaver"
    ${If} $2 = 1
      ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "PreviousSaver"
      ReadRegDWORD $4 HKLM "${UNINSTALL_KEY}" "PreviousSaverType"
      ${If} $4 = ${REG_EXPAND_SZ}
        WriteRegExpandStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $3
      ${Else}
        WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $3
      ${EndIf}
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${EndIf}
  ${EndIf}
  ; A saver that does not end (its password was not given) keeps its file open: the file is
  ; then removed at the next restart, and the uninstaller says so, with exit code 3010 where
  ; its caller waits for it.
  Call un.EndRunningSaver
  Call un.DeleteSaverFile
  ${If} $R7 = 0
    Delete /REBOOTOK "$SYSDIR\skyvale.scr"
    DetailPrint "skyvale.scr は次に Windows を起動したときに削除されます"
    MessageBox MB_OK|MB_ICONINFORMATION "skyvale.scr は使用中のため、次に Windows を起動したときに削除されます。" /SD IDOK
    SetErrorLevel 3010
  ${EndIf}
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
