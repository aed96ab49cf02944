// The recorder built as a console-subsystem program: the system gives it a console of its own,
// whose host process runs in the work folder and may outlive it for a moment.
#include <windows.h>

int wmain() {
    return wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT);
}
