#include "app/progress_dlg.h"

#include <cstdint>

#include <objbase.h>

#include "app/app_messages.h"
#include "app/detached_thread.h"
#include "app/launcher_state.h"
#include "app/work_hold.h"
#include "package/extract.h"
#include "package/launch_phases.h"

namespace {

void CenterInWorkArea(HWND dialog) {
    RECT work;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        return; // stays where the dialog manager put it
    }
    RECT own;
    GetWindowRect(dialog, &own);
    const int32_t width = own.right - own.left;
    const int32_t height = own.bottom - own.top;
    // Adding left and right allows for a work area that does not start at 0: from 100 to 1920 with
    // a width of 400, x is 810.
    const int32_t x = (work.left + work.right - width) / 2;
    const int32_t y = (work.top + work.bottom - height) / 2;
    MoveWindow(dialog, x, y, width, height, FALSE);
}

void OnInitDialog(HWND dialog) {
    CenterInWorkArea(dialog);
    if (!StartDetachedThread(WorkerThreadProc, dialog)) {
        // No worker will ever post its result: end the launch here instead of waiting for good.
        // Nothing has been created yet, so there is nothing to remove.
        NoteWorkerNotStarted();
        // Ending it during WM_INITDIALOG closes the dialog before it is shown, and DialogBoxParamW
        // returns this value.
        EndDialog(dialog, kProgressFailed);
    }
}

} // namespace

INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_APP_EXTRACT_DONE:
        EndDialog(dialog, wParam != 0 ? kProgressSucceeded : kProgressFailed);
        return TRUE;
    default:
        // Leaves the rest to the dialog manager, which turns a close into an IDCANCEL command that
        // nothing here acts on.
        return FALSE;
    }
}

DWORD WINAPI WorkerThreadProc(void* argument) {
    MarkLaunchPhase(LaunchPhase::kWorker);
    const auto reportTo = static_cast<HWND>(argument);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HoldWorkBeforeExtraction(reportTo);
    ExtractionOutput out;
    g_launcher.failure =
        ExtractPackage(g_launcher.dataFilePath, g_launcher.dataFileName, g_launcher.workRoot,
                       g_launcher.tokenKind, g_launcher.engineFactory.get(), out, g_launcher.workFolder);
    g_launcher.workFolderPath = std::move(out.workFolderPath);
    g_launcher.commandPath = std::move(out.commandPath);
    g_launcher.commandArguments = std::move(out.commandArguments);
    g_launcher.errorText = std::move(out.errorText);
    g_launcher.failureReason = std::move(out.failureReason);
    g_launcher.createdEntries = out.createdEntries;
    CoUninitialize();
    PostMessageW(reportTo, WM_APP_EXTRACT_DONE, g_launcher.failure ? 0 : 1, 0);
    return 0;
}

void NoteWorkerNotStarted() {
    // Both fields are set, because OnExtractDone derives the exit code from failure and shows
    // errorText only when it is not empty.
    g_launcher.failure = LaunchFailure::kCannotCreateTempFiles;
    g_launcher.errorText = LaunchFailureMessage(LaunchFailure::kCannotCreateTempFiles);
}
