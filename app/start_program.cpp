#include "app/start_program.h"

#include <string>

#include <shellapi.h>

#include "app/app_messages.h"
#include "app/detached_thread.h"
#include "app/exit_code.h"
#include "app/launcher_state.h"
#include "app/main_wnd.h"
#include "package/launch_phases.h"
#include "win32/work_folder.h"

namespace {

// Used only when no wait thread could be made: the main thread waits itself, still serving its
// messages, so that the work folder is never removed under the running program.
void WaitOnThisThread(CMainWnd& mainWnd) {
    bool quitSeen = false;
    WPARAM quitCode = 0;
    while (MsgWaitForMultipleObjects(1, &mainWnd.process, FALSE, INFINITE, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Handed on to the main loop once the program has ended.
                quitSeen = true;
                quitCode = message.wParam;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    WaitThreadProc(&mainWnd);
    if (quitSeen) {
        PostQuitMessage(static_cast<int>(quitCode));
    }
}

// The shell would take a missing name as a search (another extension, another folder): only a file
// that unpacking put in the work folder is handed to it.
bool NamesUnpackedFile(const std::wstring& commandPath, const std::wstring& workFolderPath) {
    if (workFolderPath.empty()) {
        return false;
    }
    const std::wstring inside = JoinPath(workFolderPath, L"");
    if (commandPath.size() <= inside.size() || commandPath.compare(0, inside.size(), inside) != 0) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(commandPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

bool StartPackagedProgram(CMainWnd& mainWnd) {
    if (!NamesUnpackedFile(g_launcher.commandPath, g_launcher.workFolderPath)) {
        return false;
    }
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    request.lpFile = g_launcher.commandPath.c_str();
    // Empty arguments pass no parameter string at all.
    request.lpParameters =
        g_launcher.commandArguments.empty() ? nullptr : g_launcher.commandArguments.c_str();
    request.lpDirectory = g_launcher.workFolderPath.c_str();
    request.nShow = SW_SHOW;
    if (!ShellExecuteExW(&request) || request.hProcess == nullptr) {
        return false;
    }
    MarkLaunchPhase(LaunchPhase::kProgramStarted);
    mainWnd.process = request.hProcess;
    if (!StartDetachedThread(WaitThreadProc, &mainWnd)) {
        WaitOnThisThread(mainWnd);
    }
    return true;
}

DWORD WINAPI WaitThreadProc(void* argument) {
    const auto* const mainWnd = static_cast<const CMainWnd*>(argument);
    WaitForSingleObject(mainWnd->process, INFINITE);
    DWORD programExitCode = 0;
    g_launcher.exitCode =
        GetExitCodeProcess(mainWnd->process, &programExitCode) ? programExitCode : kExitProgramCodeUnknown;
    CloseHandle(mainWnd->process);
    PostMessageW(mainWnd->window, WM_APP_PROCESS_DONE, 0, 0);
    return 0;
}
