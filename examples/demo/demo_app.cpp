// The demo's packaged program. It shows in a window what it got from the launcher (its
// arguments, its current folder, the files unpacked beside it), writes the same text to a report
// file, and closes itself after a few seconds so that the demo ends unattended.
//
// Report file: the path in the variable TARNWICK_DEMO_REPORT, else TarnwickDemo-report.txt in
// the user's temporary folder.
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

constexpr wchar_t kClassName[] = L"TarnwickDemoWnd";
constexpr wchar_t kCaption[] = L"Tarnwick demo";
constexpr UINT kSecondsOpen = 6;
constexpr UINT_PTR kCloseTimer = 1;

std::wstring Variable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

std::wstring ModuleFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\'));
}

// What follows the program name on the command line: exactly what the launcher passed on.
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

void ListFiles(const std::wstring& root, const std::wstring& relative, std::wstring& out) {
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            out += L"    " + path + L"\\\r\n";
            ListFiles(root, path, out);
        } else {
            const uint64_t size = (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
            out += L"    " + path + L"  (" + std::to_wstring(size) + L" bytes)\r\n";
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

std::wstring Describe() {
    std::wstring currentFolder(32768, L'\0');
    currentFolder.resize(
        GetCurrentDirectoryW(static_cast<DWORD>(currentFolder.size()), currentFolder.data()));
    std::wstring text = L"Hello from the packaged program.\r\n\r\n";
    text += L"Arguments: " + ArgumentPart(GetCommandLineW()) + L"\r\n";
    text += L"Current folder: " + currentFolder + L"\r\n";
    text += L"Files beside me:\r\n";
    ListFiles(ModuleFolder(), L"", text);
    return text;
}

void WriteReport(const std::wstring& text) {
    std::wstring path = Variable(L"TARNWICK_DEMO_REPORT");
    if (path.empty()) {
        path = Variable(L"TEMP") + L"\\TarnwickDemo-report.txt";
    }
    const int32_t size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                             0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                        nullptr);
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK DemoWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kCloseTimer) {
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND CreateDemoWindow(HINSTANCE instance, const std::wstring& text) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DemoWndProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);

    constexpr int32_t kWidth = 720;
    constexpr int32_t kHeight = 400;
    RECT work{0, 0, 1280, 800};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const HWND window = CreateWindowExW(
        0, kClassName, kCaption, WS_OVERLAPPEDWINDOW, (work.left + work.right - kWidth) / 2,
        (work.top + work.bottom - kHeight) / 2, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    RECT client{};
    GetClientRect(window, &client);
    const HWND label =
        CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 16, 16,
                        client.right - 32, client.bottom - 32, window, nullptr, instance, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return window;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    const std::wstring text = Describe();
    WriteReport(text);

    const std::wstring shown =
        text + L"\r\nThis window closes by itself in " + std::to_wstring(kSecondsOpen) + L" seconds.";
    const HWND window = CreateDemoWindow(instance, shown);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, show);
    UpdateWindow(window);
    SetTimer(window, kCloseTimer, kSecondsOpen * 1000, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
