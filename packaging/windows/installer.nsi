; The per-user installer: no administrator rights, the programs under the
; user's own Programs folder, Start-menu entries and an uninstaller.
;   makensis -DSTAGE=DIR -DOUTFILE=FILE -DVERSION=X.Y.Z installer.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include FileFunc.nsh
!include LogicLib.nsh

; Japanese first: it is the programs' language, and what a system that
; asks for neither gets; English for a system that asks for it.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Japanese.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\toeizan"
!define PUBLISHER "the toeizan developers"

Name "灯影斬"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\toeizan"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${STAGE}\..\..\icons\toeizan.ico"
UninstallIcon "${STAGE}\..\..\icons\toeizan.ico"
ShowInstDetails nevershow
; The files' own times would make each build's installer different.
SetDateSave off

; What Explorer shows of the installer itself.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "灯影斬"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "灯影斬 セットアップ / setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "© 2026 ${PUBLISHER}"
VIAddVersionKey "OriginalFilename" "toeizan-setup.exe"

; Each folder the installer makes is recorded in the uninstall key
; (MadeFolder0, MadeFolder1, ...), innermost first, so that the uninstaller
; removes those, once empty, and no folder that was there before.
Var next_made

Function RecordMadeFolders
  ; Past what an earlier install recorded.
  StrCpy $next_made 0
  ${Do}
    ClearErrors
    ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "MadeFolder$next_made"
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    IntOp $next_made $next_made + 1
  ${Loop}
  StrCpy $R0 "$INSTDIR\licences"
  ${Do}
    ${If} $R0 == ""
    ${OrIf} ${FileExists} "$R0\*.*"
      ${ExitDo}
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "MadeFolder$next_made" "$R0"
    IntOp $next_made $next_made + 1
    ${GetParent} "$R0" $R0
  ${Loop}
FunctionEnd

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "" main
  SetShellVarContext current
  Call RecordMadeFolders
  ; File by file, in a fixed order (a folder's order is the file system's),
  ; so that the same files make the same installer.
  SetOutPath "$INSTDIR"
  File "${STAGE}\README.txt"
  File "${STAGE}\toeizan.exe"
  File "${STAGE}\numoji.exe"
  File "${STAGE}\numoji.com"
  File "${STAGE}\toeizan-replay.exe"
  File "${STAGE}\tz-grp.bmp"
  File "${STAGE}\toeizan-mincho.ttf"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\FONT-LICENSE.txt"
  File "${STAGE}\FONT-README.txt"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\SDL2.txt"
  File "${STAGE}\licences\FreeType.txt"
  File "${STAGE}\licences\HarfBuzz.txt"
  File "${STAGE}\licences\libpng.txt"
  File "${STAGE}\licences\zlib.txt"
  File "${STAGE}\licences\MinGW-w64.txt"
  File "${STAGE}\licences\GCC-runtime.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\灯影斬.lnk" "$INSTDIR\toeizan.exe"
  CreateShortCut "$SMPROGRAMS\漢数字.lnk" "$INSTDIR\numoji.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "灯影斬"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\toeizan.exe,0"
  ; In KiB: what this section puts down.
  SectionGetSize ${main} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\灯影斬.lnk"
  Delete "$SMPROGRAMS\漢数字.lnk"
  ; Only what the installer put there: a folder the user chose may hold
  ; files of their own.
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\toeizan.exe"
  Delete "$INSTDIR\numoji.exe"
  Delete "$INSTDIR\numoji.com"
  Delete "$INSTDIR\toeizan-replay.exe"
  Delete "$INSTDIR\tz-grp.bmp"
  Delete "$INSTDIR\toeizan-mincho.ttf"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\FONT-LICENSE.txt"
  Delete "$INSTDIR\FONT-README.txt"
  Delete "$INSTDIR\licences\SDL2.txt"
  Delete "$INSTDIR\licences\FreeType.txt"
  Delete "$INSTDIR\licences\HarfBuzz.txt"
  Delete "$INSTDIR\licences\libpng.txt"
  Delete "$INSTDIR\licences\zlib.txt"
  Delete "$INSTDIR\licences\MinGW-w64.txt"
  Delete "$INSTDIR\licences\GCC-runtime.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; RMDir leaves a folder that still holds something.
  StrCpy $0 0
  ${Do}
    ClearErrors
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "MadeFolder$0"
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    RMDir "$1"
    IntOp $0 $0 + 1
  ${Loop}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
