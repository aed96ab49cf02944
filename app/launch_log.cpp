#include "app/launch_log.h"

#include <sddl.h>

#include "win32/protected_log_file.h"

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    // Measures first. The length is passed explicitly, so no terminating null is counted or
    // written; a failed conversion gives 0 and ends in an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

// ISO 8601, UTC: 2026-01-31T23:59:59.123Z
std::wstring UtcNow() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    return DecimalText(now.wYear, 4) + L"-" + DecimalText(now.wMonth, 2) + L"-" + DecimalText(now.wDay, 2) +
           L"T" + DecimalText(now.wHour, 2) + L":" + DecimalText(now.wMinute, 2) + L":" +
           DecimalText(now.wSecond, 2) + L"." + DecimalText(now.wMilliseconds, 3) + L"Z";
}

HANDLE OpenUsersLog(const std::wstring& path) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end, even beside another
    // writer of the same log.
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return file;
    }
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

HANDLE OpenElevatedLog(const std::wstring& path, const std::wstring& ownerStandIn) {
    const WorkFolderSecurity security(TokenKind::kElevatedOrSystem);
    PSID standIn = nullptr;
    if (security.Get() == nullptr ||
        (!ownerStandIn.empty() && ConvertStringSidToSidW(ownerStandIn.c_str(), &standIn) == 0)) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = OpenProtectedLogFile(path, security.Get(), standIn);
    LocalFree(standIn);
    return file;
}

} // namespace

std::wstring DecimalText(uint64_t value, size_t width) {
    std::wstring digits;
    // The digits come out last first, and the loop runs at least once so that 0 still gives "0".
    // With width 3, 7 becomes "007"; with width 2, 2026 keeps its four digits.
    do {
        digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + value % 10));
        value /= 10;
    } while (value != 0);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), L'0');
    }
    return digits;
}

LaunchLog::~LaunchLog() {
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
    }
}

void LaunchLog::Open(const std::wstring& path, TokenKind kind, const std::wstring& ownerStandIn) {
    const HANDLE file =
        kind == TokenKind::kOrdinaryUser ? OpenUsersLog(path) : OpenElevatedLog(path, ownerStandIn);
    if (file != INVALID_HANDLE_VALUE) {
        file_ = file;
    }
}

void LaunchLog::Line(const std::wstring& text) {
    if (file_ == INVALID_HANDLE_VALUE) {
        return;
    }
    // One line per entry: a message's CR LF becomes one blank.
    std::wstring oneLine;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            continue;
        }
        oneLine.push_back(text[i] == L'\r' || text[i] == L'\n' ? L' ' : text[i]);
    }
    const std::string line = Utf8(UtcNow() + L" " + oneLine + L"\r\n");
    DWORD written = 0;
    WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr); // a failure is ignored
}
