// The program that end-to-end tests pack and the launcher starts. It writes down what it
// received and where it runs, then ends with a chosen exit code.
//
// Settings come from "recorder.ini" beside it (UTF-8, key=value lines), so that each packed
// archive carries its own:
//   report=PATH   where the JSON report goes (else the variable TARNWICK_RECORDER_REPORT)
//   exit=N        exit code (default 0)
//   release=PATH  wait until this file exists before ending, so the test can look at the
//                 work folder while the launcher waits for us
//   temp_file=yes leave recorder-was-here.txt in GetTempPathW's folder, and say whether it could
// It also reports its TEMP, TMP and GetTempPathW, the variable TARNWICK_RECORDER_MARK, its module
// path and the image path it was created with.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <fstream>
#include <map>
#include <string>

#include "../common/folder_listing.h"
#include "../common/json_line.h"
#include "../common/module_folder.h"

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int32_t size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::map<std::string, std::wstring> ReadSettings(const std::wstring& path) {
    std::map<std::string, std::wstring> settings;
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            settings[line.substr(0, equals)] = Wide(line.substr(equals + 1));
        }
    }
    return settings;
}

std::wstring Variable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

// The argument part of a command line: what follows the program name and the blanks after it,
// the program name ending at its closing quote when it starts with one.
std::wstring ArgumentPart(const std::wstring& commandLine) {
    size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        const size_t close = commandLine.find(L'"', 1);
        i = close == std::wstring::npos ? commandLine.size() : close + 1;
    } else {
        while (i < commandLine.size() && commandLine[i] != L' ' && commandLine[i] != L'\t') {
            ++i;
        }
    }
    while (i < commandLine.size() && (commandLine[i] == L' ' || commandLine[i] == L'\t')) {
        ++i;
    }
    return commandLine.substr(i);
}

std::vector<std::wstring> SplitArguments(const std::wstring& commandLine) {
    std::vector<std::wstring> args;
    int32_t count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
    if (argv != nullptr) {
        args.assign(argv, argv + count);
        LocalFree(argv);
    }
    return args;
}

DWORD ParentProcessId() {
    DWORD parent = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

// The starter's image and peak working set, read while it still waits for us: the launcher has
// done all its unpacking by now, so its peak is final.
void DescribeParent(JsonLine& report) {
    const DWORD parentId = ParentProcessId();
    const HANDLE parent = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, parentId);
    if (parent == nullptr) {
        return;
    }
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (QueryFullProcessImageNameW(parent, 0, image.data(), &length)) {
        image.resize(length);
        report.Text("parent_image", image);
    }
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(parent, &counters, sizeof counters)) {
        report.Number("parent_peak_working_set", static_cast<int64_t>(counters.PeakWorkingSetSize));
    }
    CloseHandle(parent);
}

// The image path the process was created with (its parameters' ImagePathName), as its starter
// named it: the application name of CreateProcessW, before anything is made of it.
std::wstring ImagePathName() {
    using QueryFunction = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (query == nullptr ||
        query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) {
        return {};
    }
    const UNICODE_STRING& name = basic.PebBaseAddress->ProcessParameters->ImagePathName;
    return std::wstring(name.Buffer, name.Length / sizeof(wchar_t));
}

// GetTempPathW's folder, as the program's installers would use it; whether a file can be made
// there (it is left, for the test to see go with the work folder).
bool MadeFileInTemp(const std::wstring& tempPath) {
    const HANDLE file = CreateFileW((tempPath + L"recorder-was-here.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// Written beside the target and renamed onto it, so a reader never sees half a report.
void WriteReport(const std::wstring& path, const std::string& text) {
    const std::wstring partial = path + L".part";
    {
        std::ofstream out(partial.c_str(), std::ios::binary | std::ios::trunc);
        out << text << '\n';
    }
    MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void WaitForFile(const std::wstring& path) {
    for (int32_t waited = 0; waited < 600000; waited += 20) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return;
        }
        Sleep(20);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    FILETIME started;
    GetSystemTimePreciseAsFileTime(&started);

    const std::wstring module = ModulePath();
    const std::wstring folder = FolderOf(module);
    auto settings = ReadSettings(folder + L"\\recorder.ini");
    const std::wstring reportPath =
        settings.count("report") != 0 ? settings["report"] : Variable(L"TARNWICK_RECORDER_REPORT");
    const int32_t exitCode = settings.count("exit") != 0 ? _wtoi(settings["exit"].c_str()) : 0;

    const std::wstring commandLine = GetCommandLineW();
    std::wstring currentFolder(32768, L'\0');
    currentFolder.resize(
        GetCurrentDirectoryW(static_cast<DWORD>(currentFolder.size()), currentFolder.data()));

    JsonLine report;
    report.Number("started", FileTimeValue(started))
        .Number("pid", GetCurrentProcessId())
        .Text("command_line", commandLine)
        .Text("arguments", ArgumentPart(commandLine))
        .Texts("argv", SplitArguments(commandLine))
        .Text("current_folder", currentFolder)
        .Text("module", module)
        .Text("temp", Variable(L"TEMP"))
        .Text("tmp", Variable(L"TMP"))
        .Text("mark", Variable(L"TARNWICK_RECORDER_MARK"))
        .Text("image_path_name", ImagePathName());
    std::wstring tempPath(MAX_PATH + 1, L'\0');
    tempPath.resize(GetTempPathW(static_cast<DWORD>(tempPath.size()), tempPath.data()));
    report.Text("temp_path", tempPath);
    if (settings.count("temp_file") != 0) {
        report.Text("temp_file_made", MadeFileInTemp(tempPath) ? L"yes" : L"no");
    }
    DescribeParent(report);
    report.Raw("files", ListFolder(folder));

    if (!reportPath.empty()) {
        WriteReport(reportPath, report.Str());
    }
    if (settings.count("release") != 0) {
        WaitForFile(settings["release"]);
    }
    return exitCode;
}
