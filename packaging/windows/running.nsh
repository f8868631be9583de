; What the installer and both uninstallers share: refusing while Tunerake runs.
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
