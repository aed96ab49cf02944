// Another Windows process beside the launcher, for the end-to-end tests of the leftover sweep. It
// runs under the launcher's Wine server, so its share modes apply to the launcher.
//
//   marker_planter hold FOLDER COUNT STOP MS   creates COUNT empty "{GUID}.tarnwick-leftover" files
//                                              (fresh GUIDs) in FOLDER and holds each open without
//                                              any sharing until the file STOP exists or MS
//                                              milliseconds have passed
//   marker_planter owner FOLDER                creates a file in FOLDER, prints the owner the system
//                                              reports for it (SDDL form) and deletes it
//
// Prints one JSON line per step: {"event":"holding","count":N} once everything is held, then
// {"event":"released"}; or {"event":"owner","sid":"S-..."}.
#include <windows.h>

#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/json_line.h"

namespace {

void Emit(const JsonLine& line) {
    std::printf("%s\n", line.Str().c_str());
    std::fflush(stdout);
}

std::wstring FreshGuidName() {
    GUID guid;
    wchar_t text[40] = {};
    if (CoCreateGuid(&guid) != S_OK || StringFromGUID2(guid, text, 40) == 0) {
        return {};
    }
    return text;
}

int Hold(const std::wstring& folder, int count, const std::wstring& stop, ULONGLONG deadline) {
    std::vector<HANDLE> held;
    for (int i = 0; i < count; ++i) {
        const std::wstring path = folder + L"\\" + FreshGuidName() + L".tarnwick-leftover";
        const HANDLE marker = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE) {
            held.push_back(marker);
        }
    }
    JsonLine holding;
    Emit(holding.Text("event", L"holding").Number("count", static_cast<int64_t>(held.size())));
    while (GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < deadline) {
        Sleep(20);
    }
    for (const HANDLE marker : held) {
        CloseHandle(marker);
    }
    JsonLine released;
    Emit(released.Text("event", L"released"));
    return 0;
}

int Owner(const std::wstring& folder) {
    const std::wstring path = folder + L"\\owner-probe-" + FreshGuidName();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    std::wstring sid;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (file != INVALID_HANDLE_VALUE &&
        GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) == ERROR_SUCCESS) {
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(owner, &text) != 0) {
            sid = text;
            LocalFree(text);
        }
        LocalFree(descriptor);
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    JsonLine line;
    Emit(line.Text("event", L"owner").Text("sid", sid));
    return sid.empty() ? 1 : 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"hold" && argc == 6) {
        return Hold(argv[2], _wtoi(argv[3]), argv[4],
                    GetTickCount64() + static_cast<ULONGLONG>(_wtoi64(argv[5])));
    }
    if (mode == L"owner" && argc == 3) {
        return Owner(argv[2]);
    }
    std::fprintf(stderr, "usage: marker_planter hold FOLDER COUNT STOP MS | owner FOLDER\n");
    return 2;
}
