// The Windows entry: the command line in UTF-16, once made UTF-8 for the rest of the packager; a
// console shows that UTF-8 as text and draws the progress bar's escape sequences.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

#include <windows.h>

#include "tools/pack/commands.h"
#include "tools/pack/utf16.h"

namespace {

UINT g_consoleCodePage = 0;

void RestoreConsoleCodePage() {
    SetConsoleOutputCP(g_consoleCodePage);
}

void PrepareConsole() {
    DWORD mode = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(error, &mode)) {
        SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    // The code page belongs to the console, which outlives this process: it is put back at exit.
    g_consoleCodePage = GetConsoleOutputCP();
    if (g_consoleCodePage != 0 && g_consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(RestoreConsoleCodePage);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    PrepareConsole();
    // Lines end in "\n" as on Linux: the same output for scripts that read it, and consoles show it
    // alike.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(Utf16ToUtf8(argv[i]));
    }
    return PackagerMain(args);
}
