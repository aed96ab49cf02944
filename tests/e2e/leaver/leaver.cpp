// A packaged program that leaves its work folder hard to remove. Its stored arguments choose:
//   readonly REPORT       makes sub\ro.txt, marks it and the folder sub read-only, and ends
//   linger REPORT EVENT   starts a second copy of itself that keeps held.txt open without any
//                         sharing until the named event EVENT is set (ui_probe's signal step),
//                         and ends as soon as the file is held, after noting "holder PID"
//   bulk REPORT COUNT     makes the folder bulk with COUNT small files, notes "bulk made" and the
//                         work folder's path, and ends: the removal takes a while
// REPORT (outside the work folder) gets one line per step: what was done, or "failed ...". It may
// name environment variables (%NAME%), so that a deep case folder still fits the packaged arguments.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <fstream>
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

// The parent: starts the holder and ends once it holds the file.
int32_t Linger(const std::wstring& report, const std::wstring& releaseName) {
    const std::wstring eventName = L"Local\\tarnwick-leaver-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE held = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    std::wstring commandLine =
        L"\"" + ModulePath() + L"\" hold \"" + report + L"\" " + releaseName + L" " + eventName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (held == nullptr || !CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                           nullptr, &startup, &child)) {
        Note(report, L"failed to start the holder");
        return 0;
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    const bool holding = WaitForSingleObject(held, 60000) == WAIT_OBJECT_0;
    // The test waits for the holder's end by this id before it launches again.
    Note(report, L"holder " + std::to_wstring(child.dwProcessId));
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
    if (args.size() == 5 && args[1] == L"hold") {
        return Hold(args[2], args[3], args[4]);
    }
    return 2;
}
