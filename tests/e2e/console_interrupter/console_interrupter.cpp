// Presses Ctrl+C on a console program while it works, as a person at its console would, for the
// end-to-end tests. Wine delivers console events only among the processes of one console, so this
// runs in a console of its own (wineconsole) and starts the program on it.
//
//   console_interrupter REPORT FOLDER MS COMMAND_LINE
//
// Starts COMMAND_LINE (one argument) on this console, waits until FOLDER holds a name it did not
// hold at the start (the program's work has begun), sends CTRL_C_EVENT to the console's processes
// (not handling it here) and waits for the program to end. A program still running MS milliseconds
// after the start is ended. The console's window shows no output to the test, so the one JSON line
// with what happened goes to the file REPORT.
#include <windows.h>

#include <fstream>
#include <set>
#include <string>

#include "../../common/folder_walk.h"
#include "../common/json_line.h"

namespace {

std::set<std::wstring> Names(const std::wstring& folder) {
    std::set<std::wstring> names;
    WalkFolder(folder, [&](const std::wstring& path, const WIN32_FIND_DATAW&) { names.insert(path); });
    return names;
}

// The first name in folder that before lacks; empty if none appears by the deadline or the process
// ends first.
std::wstring WaitForNewName(const std::wstring& folder, const std::set<std::wstring>& before, HANDLE process,
                            ULONGLONG deadline) {
    while (GetTickCount64() < deadline && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        for (const std::wstring& name : Names(folder)) {
            if (before.count(name) == 0) {
                return name;
            }
        }
        Sleep(1);
    }
    return {};
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        return 2;
    }
    const std::wstring report = argv[1];
    const std::wstring folder = argv[2];
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(_wtoi64(argv[3]));
    std::wstring commandLine = argv[4];

    JsonLine line;
    const std::set<std::wstring> before = Names(folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process) != FALSE;
    line.Flag("started", started);
    if (started) {
        const std::wstring appeared = WaitForNewName(folder, before, process.hProcess, deadline);
        line.Text("appeared", appeared);
        if (!appeared.empty()) {
            SetConsoleCtrlHandler(nullptr, TRUE); // the event is for the program, not for us
            line.Flag("sent", GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE);
        }
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const bool ended = WaitForSingleObject(process.hProcess, left) == WAIT_OBJECT_0;
        line.Flag("ended", ended);
        if (!ended) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        line.Number("exit", code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    std::ofstream(report.c_str(), std::ios::binary) << line.Str() << "\n";
    return 0;
}
