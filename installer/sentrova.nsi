; Sentrova's installer, one script for both builds: the 32-bit build (Windows XP and later) and
; the 64-bit build. Not built by hand: the build makes build/<arch>/installer/sentrova-build.nsi,
; which defines ARCH, VERSION, OUTFILE, PAYLOAD, SOURCE_DIR and the lists of shipped files, and
; includes this script (installer/CMakeLists.txt).
;
; Silent use for administrators:
;   Sentrova-Setup-<version>.exe /S [/D=C:\Path\To\Folder]    (/D last, unquoted)
;   "<folder>\uninstall.exe" /S                                keeps the user's backups and logs

Unicode true
!if "${ARCH}" == "x64"
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Sentrova"
!define PUBLISHER "Sentrova"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sentrova"
!define MENU_FOLDER "$SMPROGRAMS\Sentrova"

; VIProductVersion wants four numbers: "3.0" becomes 3.0.0.0.
!searchparse /noerrors "${VERSION}.0.0.0." "" V1 "." V2 "." V3 "." V4 "."

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!if "${ARCH}" == "x64"
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
  !define DISPLAY_NAME "${PRODUCT} (64-bit)"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
  !define DISPLAY_NAME "${PRODUCT}"
!endif
; Installing again, an upgrade, goes to where the last installation is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${V1}.${V2}.${V3}.${V4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${SOURCE_DIR}/res/sentrova.ico"
!define MUI_UNICON "${SOURCE_DIR}/res/sentrova.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This will install ${PRODUCT} ${VERSION} on your computer.$\r$\n$\r$\n\
${PRODUCT} finds and repairs what spyware and browser hijackers change.$\r$\n$\r$\n\
Installing over an earlier version keeps your settings backups and logs.$\r$\n$\r$\n\
Click Next to continue."
!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} has been installed.$\r$\n$\r$\n\
Start it from the Start menu: Programs, ${PRODUCT}."
!define MUI_FINISHPAGE_NOREBOOTSUPPORT

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The components register themselves (DllRegisterServer) from where they were installed: COM
; loads them from there, whatever folder the program works in.
!macro RegisterServer FILE
  ClearErrors
  RegDLL "$INSTDIR\${FILE}"
  IfErrors 0 +3
    MessageBox MB_OK|MB_ICONSTOP "${FILE} could not be registered. ${PRODUCT} cannot start without it." /SD IDOK
    Abort "${FILE} could not be registered."
!macroend

!macro UnregisterServer FILE
  IfFileExists "$INSTDIR\${FILE}" 0 +2
    UnRegDLL "$INSTDIR\${FILE}"
!macroend

!macro SelectRegistryView
  !if "${ARCH}" == "x64"
    SetRegView 64
  !endif
!macroend

Function .onInit
  !insertmacro SelectRegistryView
  SetShellVarContext all
  ; Windows XP starts the installer with the user's own rights; without an administrator's,
  ; Program Files and the registered components cannot be written.
  UserInfo::GetAccountType
  Pop $0
  StrCmp $0 "Admin" +3
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} must be installed by an administrator." /SD IDOK
    Abort
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; What an online update left pending was meant for the release installed before: at the next
  ; start it would take the place of the library just installed.
  Delete "$INSTDIR\~update.*"
  !insertmacro InstallShippedFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  !insertmacro RegisterServers

  ; The shortcuts start the program in its folder (their working folder is $OUTDIR): there it keeps
  ; its working files, or in the user's application data folder when it may not write here.
  SetOutPath "$INSTDIR"
  CreateDirectory "${MENU_FOLDER}"
  CreateShortCut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\Sentrova.exe" "" "$INSTDIR\Sentrova.exe" 0
  CreateShortCut "${MENU_FOLDER}\${PRODUCT} Help.lnk" "$INSTDIR\sentrova.chm"
  CreateShortCut "${MENU_FOLDER}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Sentrova.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  !insertmacro SelectRegistryView
  SetShellVarContext all
FunctionEnd

; $R0: a folder the program may have worked in. $R1 set to 1 when it holds the program's backups,
; its log, its result files or the submission settings.
Function un.HoldsUserFiles
  StrCpy $R1 0
  IfFileExists "$R0\backup\*.svb" found
  IfFileExists "$R0\overall.log" found
  IfFileExists "$R0\UserInfo.txt" found
  IfFileExists "$R0\*.tmp" found
  Return
found:
  StrCpy $R1 1
FunctionEnd

; The program deletes its own working files and backups when started with -U in that folder: the
; same list the program writes, and nothing else (a file the user put there stays).
Function un.DeleteWorkingFiles
  IfFileExists "$R0\*.*" 0 done
  IfFileExists "$INSTDIR\Sentrova.exe" 0 +3
    SetOutPath "$R0"
    ExecWait '"$INSTDIR\Sentrova.exe" -U'
  Delete "$R0\ModuleList.tmp"
  RMDir "$R0\backup"
done:
FunctionEnd

Section "Uninstall"
  ; Files the program leaves of an online update are its own, never the user's.
  Delete "$INSTDIR\~update.dll"
  Delete "$INSTDIR\~update.sig"
  Delete "$INSTDIR\~update.part"

  ; The backups and logs are the user's: asked for, kept when not (and in silent mode). The
  ; per-user working folder is that of the user who uninstalls; other users keep theirs.
  SetShellVarContext current
  StrCpy $R2 "$APPDATA\${PRODUCT}"
  SetShellVarContext all
  StrCpy $R4 ""
  StrCpy $R0 "$INSTDIR"
  Call un.HoldsUserFiles
  StrCmp $R1 1 0 +2
    StrCpy $R4 "$R4$\r$\n  $INSTDIR"
  StrCpy $R0 "$R2"
  Call un.HoldsUserFiles
  StrCmp $R1 1 0 +2
    StrCpy $R4 "$R4$\r$\n  $R2"
  StrCmp $R4 "" files
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Delete your Sentrova backups and logs as well?$\r$\n$\r$\n\
The settings backups (backup\*.svb), the scan log overall.log, the scan results and the \
submission settings UserInfo.txt in$R4$\r$\n$\r$\n\
Choose No to keep them." /SD IDNO IDNO files
  StrCpy $R0 "$INSTDIR"
  Call un.DeleteWorkingFiles
  StrCpy $R0 "$R2"
  Call un.DeleteWorkingFiles
  SetOutPath "$TEMP"
  RMDir "$R2"

files:
  SetOutPath "$TEMP"
  !insertmacro UnregisterServers
  !insertmacro DeleteShippedFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: what the user put there stays, and the folder with it.
  !insertmacro RemoveShippedFolders
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
  Delete "${MENU_FOLDER}\${PRODUCT} Help.lnk"
  Delete "${MENU_FOLDER}\Uninstall ${PRODUCT}.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
