// Entry point: start-up, the main thread's message loop, and the shut-down after it.
#include <windows.h>

#include <objbase.h>

#include "app/app_messages.h"
#include "app/launch_record.h"
#include "app/launch_settings.h"
#include "app/launcher_build.h"
#include "app/launcher_paths.h"
#include "app/launcher_state.h"
#include "app/launcher_token_kind.h"
#include "app/leftover_owner.h"
#include "app/leftovers.h"
#include "app/main_wnd.h"
#include "app/make_engine_factory.h"
#include "package/launch_failure.h"
#include "package/launch_phases.h"
#include "win32/module_paths.h"

// True when the main window exists and WM_APP_START has been posted to it.
bool LauncherInit(HINSTANCE instance) {
    g_launcher.instance = instance;
    g_launcher.engineFactory = MakeEngineFactory();

    GetModulePath(g_launcher.modulePath);
    LauncherPaths paths = DeriveLauncherPaths(g_launcher.modulePath);
    g_launcher.programFolder = std::move(paths.programFolder);
    g_launcher.programFileName = std::move(paths.programFileName);
    g_launcher.baseName = std::move(paths.baseName);
    g_launcher.dataFileName = std::move(paths.dataFileName);
    g_launcher.dataFilePath = std::move(paths.dataFilePath);
    // Before the settings: the log they open is held to the rule of this kind of launcher.
    g_launcher.tokenKind = LauncherTokenKind();
    ReadLaunchSettings();

    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        return false;
    }
    GetTempFolder(g_launcher.tempPath);
    g_launcher.workRoot = OpenWorkRoot(g_launcher.tokenKind, g_launcher.tempPath);

    auto* const mainWnd = new CMainWnd();
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.cbWndExtra = sizeof(CMainWnd*);
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kMainWndClassName;
    RegisterClassExW(&windowClass); // a failure shows as the window creation failing

    g_launcher.mainWnd = mainWnd;
    if (CreateWindowExW(0, kMainWndClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                        mainWnd) == nullptr) {
        CoUninitialize();
        return false;
    }
    PostMessageW(mainWnd->window, WM_APP_START, 0, 0);
    return true;
}

// The show command is not used; the command line only in the deployment build (app/command_line.h).
// The exit code is 0 in every case unless the exit-code build was chosen (app/launcher_build.h).
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    MarkLaunchPhase(LaunchPhase::kEntry);
    // Before anything can load a DLL: only the system folder, never the launcher's own folder,
    // which is typically a downloads folder that anybody can drop a DLL into.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    if (!LauncherInit(instance)) {
        const uint32_t code = LaunchFailureExitCode(LaunchFailure::kStartupFailed);
        RecordLaunchEnd(code);
        return ReportedExitCode(code);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    delete g_launcher.mainWnd;
    g_launcher.mainWnd = nullptr;
    // Earlier launches' leftovers first, then this launch's folder: the program is gone and so is
    // every window, so the short waits of the removal keep nobody waiting.
    if (g_launcher.workRoot.IsOpen()) {
        SweepOwnLeftovers(g_launcher.workRoot, g_launcher.tokenKind, LeftoverOwner(),
                          g_launcher.workFolder.ReportedAccess());
        g_launcher.workFolderRemoved = RemoveWorkFolder(g_launcher.workRoot.Handle(), g_launcher.workFolder,
                                                        RemovalBudgetMs(g_launcher.createdEntries));
    }
    CoUninitialize();
    MarkLaunchPhase(LaunchPhase::kExit);
    RecordLaunchEnd(g_launcher.exitCode);
    return ReportedExitCode(g_launcher.exitCode);
}
