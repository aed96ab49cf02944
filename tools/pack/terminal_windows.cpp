/*
 * Asks for a passphrase on the console itself, so redirected standard streams do not matter.
 * AskPassphrase saves the input mode, turns echo off, reads up to Enter and puts the mode back
 * before returning UTF-8 text. The mode belongs to the console and not to this process, so an exit
 * between those steps has to restore it too.
 */
#include "tools/pack/terminal.h"

#include <windows.h>

#include "tools/pack/packager_file.h"
#include "tools/pack/utf16.h"

namespace {

// The console's own input or output, whatever stdin and stdout were redirected to.
PackagerFile OpenConsole(const wchar_t* name) {
    return PackagerFile(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
}

// The result is ignored: without a usable output the prompt is lost, but the input can still be
// read.
void Say(HANDLE output, const std::wstring& text) {
    DWORD written = 0;
    WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace

bool HasTerminal() {
    const PackagerFile input = OpenConsole(L"CONIN$");
    DWORD mode = 0;
    // GetConsoleMode also fails on a handle that is not a console.
    return input.valid() && GetConsoleMode(input.get(), &mode);
}

std::optional<std::string> AskPassphrase(const std::string& prompt) {
    const PackagerFile input = OpenConsole(L"CONIN$");
    const PackagerFile output = OpenConsole(L"CONOUT$");
    DWORD saved = 0;
    if (!input.valid() || !GetConsoleMode(input.get(), &saved)) {
        return std::nullopt;
    }
    Say(output.get(), Utf8ToUtf16(prompt).value_or(L"Passphrase: "));
    SetConsoleMode(input.get(), (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                                    ENABLE_PROCESSED_INPUT);
    std::wstring line;
    wchar_t unit = 0;
    DWORD got = 0;
    while (ReadConsoleW(input.get(), &unit, 1, &got, nullptr) && got == 1 && unit != L'\n') {
        // Enter arrives as "\r\n" in line mode; the '\r' is dropped and the '\n' ends the loop.
        if (unit != L'\r') {
            line.push_back(unit);
        }
    }
    SetConsoleMode(input.get(), saved);
    Say(output.get(), L"\r\n"); // the Enter that was not echoed
    std::string text = Utf16ToUtf8(line);
    // A plain memset just before the string is destroyed could be optimised away; SecureZeroMemory
    // is not.
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return text;
}
