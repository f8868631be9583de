; The installer: per user, without administrator rights. makensis is given on its command line
; ARCH (win64 or win32), VERSION, VERSION_NUMBERS (four numbers), PUBLISHER, FILES (the folder of
; the files to install), UNINSTALL (uninstall.exe, made from uninstall.nsi), ICON and OUTFILE.
Unicode true
!if "${ARCH}" == "win64"
    Target amd64-unicode
!else
    Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tunerake"
Name "Tunerake"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tunerake"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The texts follow the system's language: Japanese on a Japanese system, English elsewhere.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "Tunerake"
VIAddVersionKey /LANG=${LANG_JAPANESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileDescription" "Tunerake setup"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "${PUBLISHER}"

!include "${__FILEDIR__}/running.nsh"
Function .onInit
    !insertmacro REFUSE_WHILE_RUNNING
FunctionEnd
Function un.onInit
    !insertmacro REFUSE_WHILE_RUNNING
FunctionEnd

Section
    SetOutPath "$INSTDIR"
    File "${FILES}/tunerake.exe"
    File "${FILES}/tunerake-cli.exe"
    File "${FILES}/vbmp3.dll"
    File "${FILES}/readme.txt"
    ; uninstall.exe refuses while Tunerake runs, telling its caller so, before NSIS copies the
    ; uninstaller proper away (uninstall.nsi).
    File "/oname=uninstall.exe" "${UNINSTALL}"
    WriteUninstaller "$INSTDIR\uninstall-files.exe"

    ; Started from the Start menu, it works in Documents: its catalogue lands where the user finds
    ; it, and never in the program's folder, which the uninstaller removes.
    SetOutPath "$DOCUMENTS"
    CreateShortcut "$SMPROGRAMS\Tunerake.lnk" "$INSTDIR\tunerake.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tunerake"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tunerake.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A program that has just handed over to this one may still be ending: its file goes once it
; has, within five seconds.
!macro DELETE_ONCE_ENDED FILE
    StrCpy $1 0
    ${While} ${FileExists} "${FILE}"
        Delete "${FILE}"
        IntOp $1 $1 + 1
        ${If} $1 >= 50
            ${Break}
        ${EndIf}
        ${If} ${FileExists} "${FILE}"
            Sleep 100
        ${EndIf}
    ${EndWhile}
!macroend

; Only what the installer put there is removed: a folder the user chose may hold more.
Section "Uninstall"
    Delete "$INSTDIR\tunerake.exe"
    Delete "$INSTDIR\tunerake-cli.exe"
    Delete "$INSTDIR\vbmp3.dll"
    Delete "$INSTDIR\readme.txt"
    !insertmacro DELETE_ONCE_ENDED "$INSTDIR\uninstall.exe"
    !insertmacro DELETE_ONCE_ENDED "$INSTDIR\uninstall-files.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Tunerake.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
