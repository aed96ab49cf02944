// console_interrupt.exe c|break FOLDER COUNT PROGRAM [ARGS...]: starts PROGRAM on this console, waits
// until FOLDER holds COUNT entries (the temporary files of a pack under way), then sends it Ctrl+C or
// Ctrl+Break as a person at the console would, and exits with its exit code. 1 when nothing can be
// started, 2 when the folder never fills (the program is ended then, so no process is left behind).
#include <string>

#include <windows.h>

namespace {

int EntriesIn(const std::wstring& folder) {
    WIN32_FIND_DATAW found = {};
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int count = 0;
    do {
        const std::wstring name = found.cFileName;
        count += name != L"." && name != L"..";
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return count;
}

std::wstring Quoted(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    for (const wchar_t c : arg) {
        if (c == L'"') {
            quoted += L'\\';
        }
        quoted += c;
    }
    return quoted + L"\"";
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        return 1;
    }
    const bool breakEvent = std::wstring(argv[1]) == L"break";
    const std::wstring folder = argv[2];
    const int count = _wtoi(argv[3]);
    std::wstring command;
    for (int i = 4; i < argc; ++i) {
        command += (i > 4 ? L" " : L"") + Quoted(argv[i]);
    }
    // Ctrl+Break goes to one process group; Ctrl+C goes to every process on the console, this one
    // included, which ignores it.
    SetConsoleCtrlHandler(nullptr, TRUE);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, breakEvent ? CREATE_NEW_PROCESS_GROUP : 0,
                        nullptr, nullptr, &startup, &process)) {
        return 1;
    }
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (EntriesIn(folder) < count && GetTickCount64() < deadline &&
           WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
    }
    const bool filled = EntriesIn(folder) >= count;
    if (filled) {
        GenerateConsoleCtrlEvent(breakEvent ? CTRL_BREAK_EVENT : CTRL_C_EVENT, breakEvent ? process.dwProcessId : 0);
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 3);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return filled ? static_cast<int>(code) : 2;
}
