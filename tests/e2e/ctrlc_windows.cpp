// ctrlc FILE BYTES PROGRAM [ARGUMENTS]: starts PROGRAM on this console, waits until FILE holds at
// least BYTES bytes, then sends Ctrl+C to the console's processes, as the console does for the
// key. FILE may name the file by a pattern ("*" and "?" in its last name): the first that matches.
// Ends with the program's exit status, or one of the statuses below where it could not do that; a
// test that fails never leaves the program behind.
//
// Ctrl+C rather than Ctrl+Break to a process group of its own: Wine sends consoles no other
// event.
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

constexpr int BadArguments = 250;
constexpr int NotStarted = 251;
constexpr int EndedFirst = 252;
constexpr int NeverGrew = 253;
constexpr int NotSent = 254;
constexpr int NeverEnded = 255;

// One argument as CommandLineToArgvW splits it back out.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

long long sizeOf(const std::wstring& pattern) {
    // The file itself, not its folder's entry, which may lag behind it.
    std::wstring path = pattern;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return -1;
    FindClose(search);
    path.replace(path.find_last_of(L"\\/") + 1, std::wstring::npos, found.cFileName);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int stopped(HANDLE process, int status) {
    TerminateProcess(process, status);
    WaitForSingleObject(process, INFINITE);
    return status;
}

// The key reaches this program too; a handler, unlike ignoring Ctrl+C, is not inherited.
BOOL WINAPI carryOn(DWORD) {
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc < 4)
        return BadArguments;
    const long long bytes = std::wcstoll(argv[2], nullptr, 10);
    std::wstring command = quoted(argv[3]);
    for (int i = 4; i < argc; ++i)
        command += L' ' + quoted(argv[i]);
    SetConsoleCtrlHandler(carryOn, TRUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &child))
        return NotStarted;
    CloseHandle(child.hThread);
    // Two minutes: far more than a busy machine needs to write the first rows.
    for (int waited = 0; sizeOf(argv[1]) < bytes; waited += 20) {
        if (WaitForSingleObject(child.hProcess, 20) == WAIT_OBJECT_0)
            return EndedFirst;
        if (waited > 120 * 1000)
            return stopped(child.hProcess, NeverGrew);
    }
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        return stopped(child.hProcess, NotSent);
    if (WaitForSingleObject(child.hProcess, 60 * 1000) != WAIT_OBJECT_0)
        return stopped(child.hProcess, NeverEnded);
    DWORD status = NeverEnded;
    GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}
