// A process for the job tests, copied where a test needs its image to lie:
//   wait EVENT                     runs until the named event EVENT is set (60 s at most)
//   spawn EXE EVENT stay|leave     starts EXE "wait EVENT" (leave: asking to break away from its
//                                  job) and ends at once; its exit code is the started process's id,
//                                  0 when the start failed
//   relay EXE FIRST SECOND         waits for FIRST, then starts EXE "wait SECOND" and ends the same
//                                  way
#include <windows.h>

#include <string>

namespace {

// Only so that a test that died before setting the event leaves nothing behind for good.
constexpr DWORD kLongestWaitMs = 60000;

DWORD WaitFor(const wchar_t* name) {
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (event == nullptr) {
        return 1;
    }
    const DWORD result = WaitForSingleObject(event, kLongestWaitMs);
    CloseHandle(event);
    return result == WAIT_OBJECT_0 ? 0 : 1;
}

DWORD Start(const std::wstring& exe, const std::wstring& event, DWORD flags) {
    std::wstring commandLine = L"\"" + exe + L"\" wait " + event;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &process)) {
        return 0;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"wait" && argc == 3) {
        return static_cast<int>(WaitFor(argv[2]));
    }
    if (mode == L"spawn" && argc == 5) {
        return static_cast<int>(
            Start(argv[2], argv[3], std::wstring(argv[4]) == L"leave" ? CREATE_BREAKAWAY_FROM_JOB : 0));
    }
    if (mode == L"relay" && argc == 5) {
        return WaitFor(argv[3]) == 0 ? static_cast<int>(Start(argv[2], argv[4], 0)) : 0;
    }
    return 0;
}
