#include "console.h"

#include "interruptphase.h"

#include "tags_report/codepage.h"
#include "tags_report/textfile.h"
#include "tags_report/widename_windows.h"

#include <atomic>

#include <windows.h>

#include <shellapi.h>

namespace {

std::atomic<bool> interruptSeen{false};
InterruptPhase phase;
// Set once the catalogue is closed; a console being closed waits for it.
HANDLE finishedEvent = nullptr;

BOOL WINAPI onControl(DWORD type) {
    // Before the catalogue exists nothing can be lost: the handler's own thread ends the process
    // at once, wherever the main thread waits. No library's detaching runs, none is needed.
    if (phase.claimEnd())
        TerminateProcess(GetCurrentProcess(), 130);
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (!interruptSeen.exchange(true))
            return TRUE;
        // A second one, should the storage hold the search up, ends the process as always,
        // without the catalogue it was writing.
        TextFile::removeUnfinished();
        return FALSE;
    default:
        // The console is closed, or the user logs off: the process ends when this returns, so
        // it returns once the catalogue is closed, within the few seconds the system allows.
        interruptSeen.store(true);
        if (finishedEvent)
            WaitForSingleObject(finishedEvent, 4000);
        TextFile::removeUnfinished(); // where the search did not end in time
        return TRUE;
    }
}

// Text to a console as UTF-16, whatever its code page; to a file or a pipe in the ANSI code
// page, lines ended as Windows ends them.
void writeText(DWORD which, std::string_view text) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = wideName(text);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::string lines;
    for (const char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    const std::string bytes = CodePage::system().fromText(lines);
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

} // namespace

namespace console {

void start() {
    // A drive without media fails the request that touches it instead of asking the user to
    // insert a disk; the read-ahead's threads take the process's mode.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Held until the process ends: the installer and the uninstaller refuse to go on while it
    // exists.
    CreateMutexW(nullptr, FALSE, L"Tunerake.Running");
}

std::vector<std::string> arguments(int, char**) {
    // The narrow arguments went through the ANSI code page, which may not hold a name.
    std::vector<std::string> result;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return result;
    for (int i = 1; i < count; ++i)
        result.push_back(narrowName(wide[i]));
    LocalFree(wide);
    return result;
}

void catchInterrupts() {
    finishedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControl, TRUE);
}

void catalogueOpens() {
    // An interrupt that came first is ending the process: the catalogue stays as it was.
    if (!phase.claimCatalogue())
        Sleep(INFINITE);
}

bool interrupted() {
    return interruptSeen.load();
}

void finished() {
    if (finishedEvent)
        SetEvent(finishedEvent);
}

bool errorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool outputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int errorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

void writeError(std::string_view text) {
    writeText(STD_ERROR_HANDLE, text);
}

void writeOutput(std::string_view text) {
    writeText(STD_OUTPUT_HANDLE, text);
}

} // namespace console
