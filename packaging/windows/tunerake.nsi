; The installer: per user, without administrator rights. makensis is given on its command line
; ARCH (win64 or win32), VERSION, VERSION_NUMBERS (four numbers), PUBLISHER, FILES (the folder of
; the files to install), ICON and OUTFILE.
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

; The program holds this mutex while it runs: files in use would be left behind, or half
; replaced, and the installer would report success all the same.
!define RUNNING_MUTEX "Tunerake.Running"
LangString RUNNING ${LANG_ENGLISH} "Tunerake is running. Close it, then try again."
LangString RUNNING ${LANG_JAPANESE} "Tunerake が実行中です。終了してから、もう一度実行してください。"
!macro REFUSE_WHILE_RUNNING
    ; SYNCHRONIZE access is enough to see that it exists.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 != 0
        System::Call 'kernel32::CloseHandle(p r0)'
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
!macroend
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
    WriteUninstaller "$INSTDIR\uninstall.exe"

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

; Only what the installer put there is removed: a folder the user chose may hold more.
Section "Uninstall"
    Delete "$INSTDIR\tunerake.exe"
    Delete "$INSTDIR\tunerake-cli.exe"
    Delete "$INSTDIR\vbmp3.dll"
    Delete "$INSTDIR\readme.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Tunerake.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
