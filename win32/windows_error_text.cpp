#include "win32/windows_error_text.h"

std::wstring WindowsErrorText(DWORD error) {
    std::wstring text = L"error " + std::to_wstring(error);
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length != 0 && message != nullptr) {
        std::wstring system(message, length);
        while (!system.empty() &&
               (system.back() == L'\n' || system.back() == L'\r' || system.back() == L' ')) {
            system.pop_back();
        }
        if (!system.empty()) {
            text += L": " + system;
        }
    }
    LocalFree(message);
    return text;
}
