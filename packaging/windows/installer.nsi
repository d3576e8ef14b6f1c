; The per-user installer: no administrator rights, the programs under the
; user's own Programs folder, Start-menu entries and an uninstaller.
;   makensis -DSTAGE=DIR -DOUTFILE=FILE -DVERSION=X.Y.Z installer.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\toeizan"

Name "灯影斬"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\toeizan"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${STAGE}\..\..\icons\toeizan.ico"
UninstallIcon "${STAGE}\..\..\icons\toeizan.ico"
ShowInstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\灯影斬.lnk" "$INSTDIR\toeizan.exe"
  CreateShortCut "$SMPROGRAMS\漢数字.lnk" "$INSTDIR\numoji.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "灯影斬"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\toeizan.exe"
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
  Delete "$INSTDIR\toeizan.exe"
  Delete "$INSTDIR\numoji.exe"
  Delete "$INSTDIR\toeizan-replay.exe"
  Delete "$INSTDIR\tz-grp.bmp"
  Delete "$INSTDIR\toeizan-mincho.ttf"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\FONT-LICENSE.txt"
  Delete "$INSTDIR\FONT-README.txt"
  RMDir /r "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
