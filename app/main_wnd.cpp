#include "app/main_wnd.h"

#include "app/app_messages.h"
#include "app/command_line.h"
#include "app/detached_thread.h"
#include "app/launch_record.h"
#include "app/launch_settings.h"
#include "app/launcher_state.h"
#include "app/program_start_plan.h"
#include "app/progress_dlg.h"
#include "app/show_error.h"
#include "app/start_program.h"
#include "package/launch_failure.h"
#include "package/launch_phases.h"
#include "res/resource.h"

namespace {

// The launch ends with failure's exit code, after its message.
void ShowFailure(LaunchFailure failure) {
    g_launcher.exitCode = LaunchFailureExitCode(failure);
    ShowError(LaunchFailureMessage(failure));
}

} // namespace

CMainWnd::~CMainWnd() {
    if (window != nullptr) {
        DestroyWindow(window);
    }
}

void CMainWnd::OnStart() {
    if (!g_launcher.command.valid) {
        g_launcher.failureReason = L"invalid command line: " + g_launcher.command.problem;
        ShowFailure(LaunchFailure::kInvalidCommandLine);
        DestroyWindow(window);
        return;
    }
    if (g_launcher.command.help) {
        ShowMessage(CommandLineHelp(g_launcher.programFileName));
        DestroyWindow(window);
        return;
    }
    if (!ProgressDialogShown()) {
        // The worker reports to this window instead of a dialog.
        if (!StartDetachedThread(WorkerThreadProc, window)) {
            NoteWorkerNotStarted();
            OnExtractDone(kProgressFailed);
        }
        return;
    }
    const HWND owner = g_launcher.mainWnd != nullptr ? g_launcher.mainWnd->window : nullptr;
    OnExtractDone(
        DialogBoxParamW(g_launcher.instance, MAKEINTRESOURCEW(IDD_PROGRESS), owner, ProgressDlgProc, 0));
}

void CMainWnd::OnExtractDone(INT_PTR result) {
    if (result == kProgressSucceeded) {
        RecordAccepted();
        // Known only now that the program's type is: a tail that the program's runner would parse
        // as its own runs nothing.
        g_launcher.failureReason =
            TailFault(g_launcher.commandPath, g_launcher.commandArguments, g_launcher.command.tail);
        if (!g_launcher.failureReason.empty()) {
            ShowFailure(LaunchFailure::kInvalidCommandLine);
            DestroyWindow(window);
            return;
        }
        // The caller's tail only ever follows the packaged arguments.
        g_launcher.commandArguments =
            JoinProgramArguments(g_launcher.commandArguments, g_launcher.command.tail);
        const bool started = StartPackagedProgram(*this);
        RecordProgramStart(started);
        if (started) {
            return; // the window stays until WM_APP_PROCESS_DONE
        }
        ShowFailure(LaunchFailure::kCannotStartProcess);
    } else if (!g_launcher.failure) {
        // The progress dialog could not be shown.
        g_launcher.exitCode = LaunchFailureExitCode(LaunchFailure::kStartupFailed);
    } else {
        // The worker's message, which it looked up for its failure.
        g_launcher.exitCode = LaunchFailureExitCode(*g_launcher.failure);
        if (!g_launcher.errorText.empty()) {
            ShowError(g_launcher.errorText);
        }
    }
    DestroyWindow(window);
}

namespace {

void AttachOnCreate(HWND window, LPARAM lParam) {
    auto* const object = static_cast<CMainWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // Stored during WM_NCCREATE, because the same message goes on to DefWindowProcW through
    // object->window.
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(object));
    object->window = window;
}

} // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        AttachOnCreate(window, lParam);
    }
    auto* const object = reinterpret_cast<CMainWnd*>(GetWindowLongPtrW(window, 0));
    // Messages sent before WM_NCCREATE find the slot still zero and get the default handling.
    if (object == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_APP_START:
        object->OnStart();
        return 0;
    case WM_APP_EXTRACT_DONE:
        // The worker posts 1 or 0, while the dialog results are 1 and 2, so 0 becomes
        // kProgressFailed here.
        object->OnExtractDone(wParam != 0 ? kProgressSucceeded : kProgressFailed);
        return 0;
    case WM_APP_PROCESS_DONE:
        MarkLaunchPhase(LaunchPhase::kProgramEnded);
        RecordProgramEnd();
        DestroyWindow(object->window);
        return 0;
    default: {
        const LRESULT result = DefWindowProcW(object->window, message, wParam, lParam);
        // Emptied after the default handling, which still needs the handle; the destructor then
        // skips DestroyWindow.
        if (message == WM_NCDESTROY) {
            object->window = nullptr;
        }
        return result;
    }
    }
}
