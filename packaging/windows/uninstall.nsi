; uninstall.exe, what the uninstall entry and scripts run. NSIS runs an uninstaller from a copy of
; itself in the temporary folder, so that it can remove its own folder, and the process started
; returns 0 before the copy has decided anything: this program decides first, refusing with
; status 2 while Tunerake runs, then hands over to the uninstaller proper beside it
; (uninstall-files.exe) and returns what that returns. makensis is given on its command line
; ARCH, VERSION, VERSION_NUMBERS, PUBLISHER, ICON and OUTFILE, as for the installer.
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
Name "Tunerake"
OutFile "${OUTFILE}"
Icon "${ICON}"

!include LogicLib.nsh
LoadLanguageFile "${NSISDIR}/Contrib/Language files/English.nlf"
LoadLanguageFile "${NSISDIR}/Contrib/Language files/Japanese.nlf"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "Tunerake"
VIAddVersionKey /LANG=${LANG_JAPANESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileDescription" "Tunerake uninstall"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "${PUBLISHER}"

!include "${__FILEDIR__}/running.nsh"

; Everything happens here: no page of this program ever shows.
Function .onInit
    !insertmacro REFUSE_WHILE_RUNNING
    ${If} ${Silent}
        ExecWait '"$EXEDIR\uninstall-files.exe" /S' $0
    ${Else}
        ExecWait '"$EXEDIR\uninstall-files.exe"' $0
    ${EndIf}
    ${If} ${Errors}
        SetErrorLevel 1
    ${Else}
        SetErrorLevel $0
    ${EndIf}
    Quit
FunctionEnd

Section
SectionEnd
