#include "lists/volumes.h"
#include "main_window/win32/tunerakewindow.h"
#include "tags_report/standardstreams.h"

#include <commctrl.h>
#include <objbase.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    openMissingStandardStreams();
    // A drive without media (a card reader, an empty disc drive, a share gone away) fails the
    // request that touches it instead of asking the user to insert a disk: the drive list, the
    // walk and the read-ahead's threads, which take the process's mode, alike.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The visual styles of the common controls, which the manifest asks for.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // Screen readers' names for the controls are given through COM.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Held until the process ends: the installer and the uninstaller refuse to go on while it
    // exists.
    CreateMutexW(nullptr, FALSE, L"Tunerake.Running");
    TunerakeWindow window(systemVolumes());
    const int status = window.run();
    if (SUCCEEDED(com))
        CoUninitialize();
    return status;
}
