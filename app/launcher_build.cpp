#include "app/launcher_build.h"

#include <windows.h>

#include "app/exit_code.h"
#include "app/launcher_state.h"
#include "app/log_owner_stand_in.h"

extern const wchar_t kLauncherBuildLine[] =
    L"Tarnwick launcher " TARNWICK_LAUNCHER_VERSION L" (" TARNWICK_LAUNCHER_BUILD L")";

void ReadLaunchCommand() {
#ifdef TARNWICK_COMMAND_LINE
    g_launcher.command = ParseLaunchCommand(GetCommandLineW());
    if (!g_launcher.command.logPath.empty()) {
        g_launcher.log.Open(g_launcher.command.logPath, g_launcher.tokenKind, LogOwnerStandIn());
    }
#endif
}

int ReportedExitCode(uint32_t code) {
#ifdef TARNWICK_EXIT_CODES
    // Windows exit codes are 32-bit unsigned; the int carries the same bits.
    return static_cast<int>(code);
#else
    (void)code;
    return 0;
#endif
}
