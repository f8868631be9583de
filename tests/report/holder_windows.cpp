// Holds a file open as a spreadsheet does: reading it, sharing reads only. Signals the event
// named second once it holds the file, lets go when the event named third is set or after a
// minute, whichever comes first, so a test that fails never leaves it behind for long.
#include <windows.h>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 4)
        return 2;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (!held || !release || !SetEvent(held))
        return 1;
    WaitForSingleObject(release, 60 * 1000);
    CloseHandle(file);
    return 0;
}
