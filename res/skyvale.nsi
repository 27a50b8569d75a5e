; The Windows installer of the screen saver: skyvale-setup.exe, built with NSIS.
;
;   makensis -DSKYVALE_SCR=path\to\skyvale.scr -DSKYVALE_LICENSE=path\to\LICENSE
;            -DSKYVALE_ICON=path\to\skyvale.ico -DSKYVALE_VERSION=1.0
;            -DSKYVALE_OUT=skyvale-setup.exe -DSKYVALE_MEASURE=uninstaller.nsh
;   makensis (the same) -DSKYVALE_MEASURED=uninstaller.nsh
;
; It is built twice: the first build writes the uninstaller's size to SKYVALE_MEASURE, which
; the second reads, so that the space that the components page asks for counts the uninstaller
; too (NSIS counts only the files that a section takes in, and the uninstaller is written later,
; at the end of the build).
;
; It puts the saver into the 32-bit system folder, where the display settings look for savers,
; an uninstaller, the licence and the entry under Uninstall, and, when the user keeps that
; choice, makes Skyvale the current screen saver. The uninstaller takes all of it away again
; and, where Skyvale is still the current saver, puts back the one that was set before Skyvale
; was first installed. Both run silently with /S; /KEEPSAVER leaves the current saver as it is,
; /MAKECURRENT makes Skyvale current whatever an earlier install chose. A running Skyvale is
; asked to end before its file is replaced or removed, and a removal of a file of ours that an
; earlier uninstall left for the next restart is called off before the file is installed again.
; The texts are Japanese, NSIS's own and ours.

Unicode true
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

!ifndef SKYVALE_SCR | SKYVALE_LICENSE | SKYVALE_ICON | SKYVALE_VERSION | SKYVALE_OUT
  !error "define SKYVALE_SCR, SKYVALE_LICENSE, SKYVALE_ICON, SKYVALE_VERSION and SKYVALE_OUT"
!endif
!ifdef SKYVALE_MEASURE
  !uninstfinalize 'echo "!define SKYVALE_UNINSTALLER_BYTES $(wc -c < "%1")" > "${SKYVALE_MEASURE}"'
  !define SKYVALE_UNINSTALLER_BYTES 0
!else ifdef SKYVALE_MEASURED
  !include "${SKYVALE_MEASURED}"
!else
  !error "define SKYVALE_MEASURE for the first build, SKYVALE_MEASURED for the second"
!endif
!define /math SKYVALE_UNINSTALLER_KIB ${SKYVALE_UNINSTALLER_BYTES} + 1023
!define /redef /math SKYVALE_UNINSTALLER_KIB ${SKYVALE_UNINSTALLER_KIB} / 1024

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Skyvale"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SESSION_KEY "System\CurrentControlSet\Control\Session Manager"
!define PUBLISHER "Skyvale Project"
; The class of the saver's window, full screen or preview.
!define SAVER_CLASS "LUMORA.lmx"
; The registry's types of the previous saver's value that are put back as they were, and of
; the list of moves and removals at the next restart.
!define REG_SZ 1
!define REG_EXPAND_SZ 2
!define REG_MULTI_SZ 7

Name "Skyvale"
OutFile "${SKYVALE_OUT}"
; The system folder is written, so the installer asks for an administrator.
RequestExecutionLevel admin
; The uninstaller's own folder; the saver itself always goes to the system folder.
InstallDir "$PROGRAMFILES\Skyvale"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
; Our own line at the foot of every page, in place of NSIS's name and version.
BrandingText "Skyvale ${SKYVALE_VERSION}"
; Drawn sharp at any scale, as the saver itself is; the system would otherwise stretch the
; pages' bitmap.
ManifestDPIAware true

!define MUI_ICON "${SKYVALE_ICON}"
!define MUI_UNICON "${SKYVALE_ICON}"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
; The details of what was done stay on the screen until the user goes on.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_UNFINISHPAGE_NOAUTOCLOSE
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

; $R9: the saver's path as the system's display settings name it, and $R6 its folder. A 32-bit
; program's system folder is SysWOW64 on a 64-bit system, which is where the 64-bit settings
; find the file. Every use of the file goes by this path, never by $SYSDIR: a 32-bit program's
; system32 is SysWOW64 only while it runs, and a removal at the next restart that names
; system32 would be carried out on the 64-bit system folder.
!macro SaverPath un
Function ${un}SaverPath
  ${If} ${RunningX64}
    StrCpy $R6 "$WINDIR\SysWOW64"
  ${Else}
    StrCpy $R6 "$SYSDIR"
  ${EndIf}
  StrCpy $R9 "$R6\skyvale.scr"
FunctionEnd
!macroend
!insertmacro SaverPath ""
!insertmacro SaverPath "un."

; A path in the one spelling that tells two paths apart: environment variables expanded, made
; full, where it exists its long form, and no closing backslash; compared without case, as the
; file system does. On the stack: the path in, the spelling out.
!macro PathSpelling un
Function ${un}PathSpelling
  Exch $0
  Push $1
  Push $2
  ExpandEnvStrings $0 $0
  System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
  ${If} $2 > 0
  ${AndIf} $2 < ${NSIS_MAX_STRLEN}
    StrCpy $0 $1
  ${EndIf}
  System::Call 'kernel32::GetLongPathNameW(w r0, w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
  ${If} $2 > 0
  ${AndIf} $2 < ${NSIS_MAX_STRLEN}
    StrCpy $0 $1
  ${EndIf}
  ; A folder with or without its closing backslash (but a drive's root keeps it).
  StrLen $2 $0
  StrCpy $1 $0 1 -1
  ${If} $1 == "\"
  ${AndIf} $2 > 3
    StrCpy $0 $0 -1
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro PathSpelling ""
!insertmacro PathSpelling "un."

; Whether the path on the stack names the installed saver ($R9), in whatever spelling
; (%SystemRoot%\system32\skyvale.scr, another case, a short name): 1 or 0 on the stack.
!macro IsSkyvale un
Function ${un}IsSkyvale
  Exch $0
  Push $1
  Push $0
  Call ${un}PathSpelling
  Pop $0
  Push $R9
  Call ${un}PathSpelling
  Pop $1
  ${If} $0 == $1
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro IsSkyvale ""
!insertmacro IsSkyvale "un."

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
  ${DoWhile} ${FileExists} $R9
    ${If} $0 >= 30
      ${Break}
    ${EndIf}
    Delete $R9
    ${If} ${FileExists} $R9
      Sleep 100
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  StrCpy $R7 1
  ${If} ${FileExists} $R9
    StrCpy $R7 0
  ${EndIf}
  Pop $0
FunctionEnd
!macroend
!insertmacro DeleteSaverFile ""
!insertmacro DeleteSaverFile "un."

; The record of the saver that was set before Skyvale, made once, at the first install, beside
; the Uninstall entry: its text and its registry type. Skyvale itself in any spelling (set by
; hand from the zip, say) is no saver to go back to, and counts as none; so does a value of
; another type. Called once the saver's file is in place, so that a short name of it resolves.
; Calls off what the system's list of moves at the next restart (PendingFileRenameOperations)
; would do to the file or folder on the stack: its removal or a move away, left by an uninstall
; beside a running saver or run in place, and a move onto it. Setup is about to install it
; anew, and the restart would take the new one. Every other entry stays, in its order.
Function CancelPendingMoves
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $0
  Call PathSpelling
  Pop $0
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "${SESSION_KEY}", i 0, i 0x2001F, *p .r1) i .r2'
  ${If} $2 = 0
    System::Call 'advapi32::RegQueryValueExW(p r1, w "PendingFileRenameOperations", p 0, *i .r3, p 0, *i .r4) i .r2'
    ${If} $2 = 0
    ${AndIf} $3 = ${REG_MULTI_SZ}
    ${AndIf} $4 > 0
      ; Two NULs more than the value, so that a list without its end still ends.
      IntOp $5 $4 + 4
      System::Alloc $5
      Pop $5
      System::Alloc $4
      Pop $6
      System::Call 'advapi32::RegQueryValueExW(p r1, w "PendingFileRenameOperations", p 0, p 0, p r5, *i r4 r4) i .r2'
      ${If} $2 = 0
        StrCpy $7 $5
        StrCpy $8 $6
        IntOp $9 $5 + $4
        StrCpy $R3 0
        ${Do}
          ${If} $7 >= $9
            ${Break}
          ${EndIf}
          ; One entry: the file, then where it goes (empty for a removal, "!" before it to
          ; replace what is there).
          System::Call 'kernel32::lstrlenW(p r7) i .R0'
          ${If} $R0 = 0
            ${Break}
          ${EndIf}
          IntOp $R0 $R0 + 1
          IntOp $R0 $R0 * 2
          IntOp $R1 $7 + $R0
          System::Call 'kernel32::lstrlenW(p R1) i .R2'
          IntOp $R2 $R2 + 1
          IntOp $R2 $R2 * 2
          IntOp $R0 $R0 + $R2
          System::Call 'kernel32::lstrcpynW(w .R2, p r7, i ${NSIS_MAX_STRLEN})'
          Push $R2
          Call MovedPathIs
          Pop $3
          ${If} $3 = 0
            System::Call 'kernel32::lstrcpynW(w .R2, p R1, i ${NSIS_MAX_STRLEN})'
            Push $R2
            Call MovedPathIs
            Pop $3
          ${EndIf}
          ${If} $3 = 0
            System::Call 'kernel32::RtlMoveMemory(p r8, p r7, i R0)'
            IntOp $8 $8 + $R0
          ${Else}
            StrCpy $R3 1
          ${EndIf}
          IntOp $7 $7 + $R0
        ${Loop}
        ${If} $R3 = 1
          IntOp $8 $8 - $6
          ${If} $8 = 0
            System::Call 'advapi32::RegDeleteValueW(p r1, w "PendingFileRenameOperations") i .r2'
          ${Else}
            ; The list's closing NUL.
            IntOp $8 $8 + 2
            System::Call 'advapi32::RegSetValueExW(p r1, w "PendingFileRenameOperations", i 0, i ${REG_MULTI_SZ}, p r6, i r8) i .r2'
          ${EndIf}
          DetailPrint "次の起動時の $0 の削除を取り消しました"
        ${EndIf}
      ${EndIf}
      System::Free $6
      System::Free $5
    ${EndIf}
    System::Call 'advapi32::RegCloseKey(p r1)'
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Whether a path of the list of moves (on the stack, with its "!" and "\??\" marks) is $0, in
; CancelPendingMoves: 1 or 0 on the stack.
Function MovedPathIs
  Exch $1
  Push $2
  StrCpy $2 $1 1
  ${If} $2 == "!"
    StrCpy $1 $1 "" 1
  ${EndIf}
  StrCpy $2 $1 4
  ${If} $2 == "\??\"
    StrCpy $1 $1 "" 4
  ${EndIf}
  ${If} $1 == ""
    StrCpy $1 0
  ${Else}
    Push $1
    Call PathSpelling
    Pop $1
    ${If} $1 == $0
      StrCpy $1 1
    ${Else}
      StrCpy $1 0
    ${EndIf}
  ${EndIf}
  Pop $2
  Exch $1
FunctionEnd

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
      Push $3
      Call IsSkyvale
      Pop $4
      IntOp $4 1 - $4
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
  Push $R9
  Call CancelPendingMoves
  SetOutPath $R6
  ClearErrors
  File "/oname=skyvale.scr" "${SKYVALE_SCR}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "skyvale.scr を書き込めません。" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Call RecordPreviousSaver
  Push $INSTDIR
  Call CancelPendingMoves
  Push "$INSTDIR\LICENSE.txt"
  Call CancelPendingMoves
  Push "$INSTDIR\uninstall.exe"
  Call CancelPendingMoves
  SetOutPath "$INSTDIR"
  File "/oname=LICENSE.txt" "${SKYVALE_LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The space asked for: the two files above, which NSIS counts, and the uninstaller.
  AddSize ${SKYVALE_UNINSTALLER_KIB}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Skyvale"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${SKYVALE_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$R9,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; Run in place (_?=, which NSIS reads to the end of the line, blanks and all), so that the
  ; caller waits for the uninstall and gets its exit code, 3010 among them; by default the
  ; uninstaller hands the work to a copy of itself and ends at once with 0.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size in KiB, of the saver, the licence and the uninstaller together.
  FileOpen $0 $R9 r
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
; may still tick it. /MAKECURRENT ticks it, whatever came before; with /KEEPSAVER beside it the
; setup refuses to guess and ends with 2, having changed nothing.
Function .onInit
  Call SaverPath
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/KEEPSAVER" $1
  ${If} ${Errors}
    StrCpy $2 0
  ${Else}
    StrCpy $2 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/MAKECURRENT" $1
  ${If} ${Errors}
    StrCpy $3 0
  ${Else}
    StrCpy $3 1
  ${EndIf}
  ${If} $2 = 1
  ${AndIf} $3 = 1
    MessageBox MB_OK|MB_ICONSTOP "/KEEPSAVER と /MAKECURRENT は同時に指定できません。" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ${If} $3 = 1
    Return
  ${EndIf}
  ${If} $2 = 1
    !insertmacro UnselectSection ${SectionCurrent}
    Return
  ${EndIf}
  ClearErrors
  ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "HadPreviousSaver"
  ${IfNot} ${Errors}
    ReadRegStr $2 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    Push $2
    Call IsSkyvale
    Pop $2
    ${If} $2 = 0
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
  Push $1
  Call un.IsSkyvale
  Pop $1
  ${If} $1 = 1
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
    Delete /REBOOTOK $R9
    DetailPrint "skyvale.scr は次に Windows を起動したときに削除されます"
    MessageBox MB_OK|MB_ICONINFORMATION "skyvale.scr は使用中のため、次に Windows を起動したときに削除されます。" /SD IDOK
    SetErrorLevel 3010
  ${EndIf}
  Delete "$INSTDIR\LICENSE.txt"
  ; Run in place (the quiet uninstall), the uninstaller cannot remove its own running file: it
  ; and its folder go at the next restart, which a later setup calls off.
  Push $EXEPATH
  Call un.PathSpelling
  Pop $0
  Push "$INSTDIR\uninstall.exe"
  Call un.PathSpelling
  Pop $1
  ${If} $0 == $1
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${Else}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
