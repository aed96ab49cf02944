#include "tools/pack/terminal.h"

#include <windows.h>

#include "tools/pack/utf16.h"

namespace {

class Console {
  public:
    explicit Console(const wchar_t* name)
        : handle_(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr)) {}
    ~Console() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

void Say(HANDLE output, const std::wstring& text) {
    DWORD written = 0;
    WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace

bool HasTerminal() {
    const Console input(L"CONIN$");
    DWORD mode = 0;
    return input.get() != INVALID_HANDLE_VALUE && GetConsoleMode(input.get(), &mode);
}

std::optional<std::string> AskPassphrase(const std::string& prompt) {
    const Console input(L"CONIN$");
    const Console output(L"CONOUT$");
    DWORD saved = 0;
    if (input.get() == INVALID_HANDLE_VALUE || !GetConsoleMode(input.get(), &saved)) {
        return std::nullopt;
    }
    Say(output.get(), Utf8ToUtf16(prompt).value_or(L"Passphrase: "));
    SetConsoleMode(input.get(), (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                                    ENABLE_PROCESSED_INPUT);
    std::wstring line;
    wchar_t unit = 0;
    DWORD got = 0;
    while (ReadConsoleW(input.get(), &unit, 1, &got, nullptr) && got == 1 && unit != L'\n') {
        if (unit != L'\r') {
            line.push_back(unit);
        }
    }
    SetConsoleMode(input.get(), saved);
    Say(output.get(), L"\r\n"); // the Enter that was not echoed
    std::string text = Utf16ToUtf8(line);
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return text;
}
