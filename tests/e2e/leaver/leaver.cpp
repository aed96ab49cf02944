// A packaged program that leaves its work folder hard to remove. Its stored arguments choose:
//   readonly REPORT       makes sub\ro.txt, marks it and the folder sub read-only, and ends
//   linger REPORT EVENT   starts a copy of itself placed beside REPORT (outside the work folder,
//                         so the launcher does not wait for it) with the work folder as its current
//                         folder, which keeps held.txt open without any sharing until the named
//                         event EVENT is set (ui_probe's signal step), and ends as soon as the file
//                         is held, after noting "holder PID"
//   stage REPORT CODE     once it is in a job (noting "in a job at its start" or "in a job later"),
//                         copies itself to stage\second.exe in the work folder, starts that as its
//                         second stage, notes "second stage PID" and ends with exit code CODE
//   second REPORT         the second stage: 3 s later reads data\payload.txt of the work folder,
//                         notes "found: TEXT" (or "failed: ..."), then "second stage ends TIME" (a
//                         FILETIME of now) and ends with exit code 5
//   outside REPORT        starts a copy of itself placed beside REPORT, outside the work folder and
//                         running there, that sleeps 30 s; notes "sleeper PID" and ends
//   bulk REPORT COUNT     makes the folder bulk with COUNT small files, notes "bulk made" and the
//                         work folder's path, and ends: the removal takes a while
// REPORT (outside the work folder) gets one line per step: what was done, or "failed ...". It may
// name environment variables (%NAME%), so that a deep case folder still fits the packaged arguments.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/json_line.h"
#include "../common/module_folder.h"

namespace {

void Note(const std::wstring& report, const std::wstring& line) {
    std::ofstream out(report.c_str(), std::ios::binary | std::ios::app);
    out << JsonLine::Utf8(line) << '\n';
}

bool MarkReadOnly(const std::wstring& path) {
    return SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY) != 0;
}

// Wine keeps no read-only mark on folders: the folder's line says whether the mark held.
int32_t LeaveReadOnly(const std::wstring& report) {
    CreateDirectoryW(L"sub", nullptr);
    {
        std::ofstream out(L"sub\\ro.txt", std::ios::binary);
        out << "made read-only by the packaged program\n";
    }
    const bool fileMarked = MarkReadOnly(L"sub\\ro.txt");
    const bool folderMarked = MarkReadOnly(L"sub");
    const DWORD file = GetFileAttributesW(L"sub\\ro.txt");
    const DWORD folder = GetFileAttributesW(L"sub");
    Note(report, fileMarked && file != INVALID_FILE_ATTRIBUTES && (file & FILE_ATTRIBUTE_READONLY) != 0
                     ? L"file read-only"
                     : L"failed: file not read-only");
    Note(report, !folderMarked                             ? L"failed: folder not marked"
                 : (folder & FILE_ATTRIBUTE_READONLY) != 0 ? L"folder read-only"
                                                           : L"folder marked, mark not kept");
    return 0;
}

// Only so that a test that died before letting go does not leave the holder behind for good.
constexpr DWORD kLongestHoldMs = 600000;

// A copy of this program made at copy, started with arguments in currentFolder (null: this one's);
// its process id, 0 when it could not be made or started.
DWORD StartCopy(const std::wstring& copy, const std::wstring& arguments, const wchar_t* currentFolder) {
    if (!CopyFileW(ModulePath().c_str(), copy.c_str(), FALSE)) {
        return 0;
    }
    std::wstring commandLine = L"\"" + copy + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, currentFolder,
                        &startup, &child)) {
        return 0;
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return child.dwProcessId;
}

// The parent: starts the holder and ends once it holds the file.
int32_t Linger(const std::wstring& report, const std::wstring& releaseName) {
    const std::wstring eventName = L"Local\\tarnwick-leaver-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE held = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    const DWORD holder =
        held == nullptr ? 0
                        : StartCopy(FolderOf(report) + L"\\holder.exe",
                                    L"hold \"" + report + L"\" " + releaseName + L" " + eventName, nullptr);
    if (holder == 0) {
        Note(report, L"failed to start the holder");
        return 0;
    }
    const bool holding = WaitForSingleObject(held, 60000) == WAIT_OBJECT_0;
    // The test waits for the holder's end by this id before it launches again.
    Note(report, L"holder " + std::to_wstring(holder));
    Note(report, holding ? L"parent ends" : L"failed: not held");
    return 0;
}

// The child: runs in the work folder (inherited), holds held.txt, lets go once the test says so.
int32_t Hold(const std::wstring& report, const std::wstring& releaseName, const std::wstring& eventName) {
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    const HANDLE file = CreateFileW(L"held.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    Note(report, file != INVALID_HANDLE_VALUE && release != nullptr ? L"holding" : L"failed to hold");
    const HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str());
    if (held != nullptr) {
        SetEvent(held);
        CloseHandle(held);
    }
    const bool released = release != nullptr && WaitForSingleObject(release, kLongestHoldMs) == WAIT_OBJECT_0;
    CloseHandle(file);
    Note(report, released ? L"released" : L"failed: never released");
    if (release != nullptr) {
        CloseHandle(release);
    }
    return 0;
}

int32_t MakeBulk(const std::wstring& report, const std::wstring& count) {
    CreateDirectoryW(L"bulk", nullptr);
    const int32_t files = _wtoi(count.c_str());
    for (int32_t i = 0; i < files; ++i) {
        std::ofstream out((L"bulk\\f" + std::to_wstring(i) + L".txt").c_str(), std::ios::binary);
        out << "inside\n";
    }
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    Note(report, L"bulk made");
    Note(report, folder);
    return 0;
}

// Only so that a launcher that never put this program in a job does not keep it waiting for good.
constexpr DWORD kLongestJobWaitMs = 20000;

bool InAJob() {
    BOOL inJob = FALSE;
    return IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) && inJob;
}

// The first stage: a shell that started it running puts it in the job a moment later, so it looks
// until it is in one, as a real setup's own work before its second stage would take that moment.
int32_t StartSecondStage(const std::wstring& report, const std::wstring& code) {
    const bool atStart = InAJob();
    const ULONGLONG deadline = GetTickCount64() + kLongestJobWaitMs;
    while (!atStart && !InAJob() && GetTickCount64() < deadline) {
        Sleep(10);
    }
    Note(report, atStart ? L"in a job at its start" : InAJob() ? L"in a job later" : L"failed: in no job");
    CreateDirectoryW(L"stage", nullptr);
    const DWORD stage = StartCopy(L"stage\\second.exe", L"second \"" + report + L"\"", nullptr);
    Note(report,
         stage != 0 ? L"second stage " + std::to_wstring(stage) : L"failed to start the second stage");
    return _wtoi(code.c_str());
}

int32_t SecondStage(const std::wstring& report) {
    Sleep(3000);
    std::ifstream in(L"data\\payload.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    Note(report,
         in ? L"found: " + std::wstring(text.begin(), text.end()) : L"failed: data\\payload.txt missing");
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    Note(report, L"second stage ends " +
                     std::to_wstring((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
    return 5;
}

constexpr wchar_t kSleeperMs[] = L"30000";

int32_t StartSleeperOutside(const std::wstring& report) {
    const std::wstring folder = FolderOf(report);
    const DWORD sleeper =
        StartCopy(folder + L"\\sleeper.exe", std::wstring(L"sleep ") + kSleeperMs, folder.c_str());
    Note(report, sleeper != 0 ? L"sleeper " + std::to_wstring(sleeper) : L"failed to start the sleeper");
    return 0;
}

std::wstring Expanded(const std::wstring& text) {
    std::wstring out(ExpandEnvironmentStringsW(text.c_str(), nullptr, 0), L'\0');
    out.resize(ExpandEnvironmentStringsW(text.c_str(), out.data(), static_cast<DWORD>(out.size())));
    if (!out.empty()) {
        out.pop_back(); // the count includes the terminator
    }
    return out;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    int32_t count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args(argv, argv + count);
    LocalFree(argv);
    if (args.size() > 2) {
        args[2] = Expanded(args[2]);
    }
    if (args.size() == 3 && args[1] == L"readonly") {
        return LeaveReadOnly(args[2]);
    }
    if (args.size() == 4 && args[1] == L"linger") {
        return Linger(args[2], args[3]);
    }
    if (args.size() == 4 && args[1] == L"bulk") {
        return MakeBulk(args[2], args[3]);
    }
    if (args.size() == 4 && args[1] == L"stage") {
        return StartSecondStage(args[2], args[3]);
    }
    if (args.size() == 3 && args[1] == L"second") {
        return SecondStage(args[2]);
    }
    if (args.size() == 3 && args[1] == L"outside") {
        return StartSleeperOutside(args[2]);
    }
    if (args.size() == 3 && args[1] == L"sleep") {
        Sleep(static_cast<DWORD>(_wtoi(args[2].c_str())));
        return 0;
    }
    if (args.size() == 5 && args[1] == L"hold") {
        return Hold(args[2], args[3], args[4]);
    }
    return 2;
}
